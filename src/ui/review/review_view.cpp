/*
 * Builds and runs the review page. The constructor lays out the widgets held in `Parts` and
 * connects the loader, the plot and the overview to the page's handlers. A finished load goes
 * through `onLoaded`, which replaces the recording, resets the viewport, grouping, cursors and
 * hover, and hands over to `showRecording` to refresh every part. A change to the rate goes into
 * the preferences and is then re-read through `timeAxis()` by `showRate`, `showCursors` and
 * `showCrosshair`. Keys and the plot's and overview's edits change `m_viewport` (the plot and
 * overview are built with it), and `viewportChanged` then redraws both.
 */
#include "ui/review/review_view.h"

#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "recording/recording_rate.h"
#include "recording/recording_text.h"
#include "ui/review/review_overview.h"
#include "ui/review/review_plot.h"
#include "ui/review/review_text.h"
#include "ui/review/review_view_parts.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/theme.h"

#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace rv {

namespace {

const QColor kBackground = QColor::fromRgba(0xFF16191E);
const QColor kDimText(255, 255, 255, 140);
const QColor kWarningText(255, 183, 77);
// The picture sizes offered besides the window's own.
const QList<QSize> kPictureSizes = {{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

// A read-only label whose text colour is set through the palette's WindowText. The text can still
// be selected with the mouse. `wrap` is false only for the file name in the head row.
QLabel *textLine(QWidget *parent, const QColor &colour, bool wrap = true)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

// `buildLayout` must run before the connects below, because they use the progress bar and the
// loader's partner widgets it creates.
ReviewView::ReviewView(const UiContext &ui, ToastSink *toasts, Preferences &prefs, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_toasts(toasts)
    , m_prefs(prefs)
    , m_parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("reviewView"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = darkPalette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    buildLayout();
    // The bar's range is 0 to 100, set in `buildLayout`, so the loader's progress goes straight in
    // as a value.
    connect(&m_parts->loader, &RecordingLoader::progress, m_parts->progress, &QProgressBar::setValue);
    connect(&m_parts->loader, &RecordingLoader::finished, this, &ReviewView::onLoaded);
    // Without a parent no event filter is installed and the geometry is left to the caller.
    if (parent) {
        // Covers the window and follows its size, whatever its orientation.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
    }
    // With no recording yet, this hides the progress bar and cancel button, disables the file
    // buttons, the rate button and the axis box, and empties the readouts.
    showRecording();
}

ReviewView::~ReviewView() = default;

ReviewPlot *ReviewView::plot() const
{
    return m_parts->plot;
}

ReviewOverview *ReviewView::overview() const
{
    return m_parts->overview;
}

void ReviewView::buildLayout()
{
    Parts &p = *m_parts;
    auto *title = new QLabel(local(QStringLiteral("记录回看")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(qRound(px(18)));
    titleFont.setBold(true);
    title->setFont(titleFont);
    p.fileName = textLine(this, kDimText, false);
    // Ignored horizontally, so a long file name cannot widen the head row; it only gets the
    // stretch left between the title and the close button.
    p.fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *closeButton = new QPushButton(local(QStringLiteral("关闭")), this);
    closeButton->setObjectName(QStringLiteral("reviewClose"));
    // Any load under way is cancelled before `closed` is emitted and the widget closes.
    connect(closeButton, &QPushButton::clicked, this, [this] {
        m_parts->loader.cancel();
        emit closed();
        close();
    });
    auto *head = new QHBoxLayout;
    head->addWidget(title);
    head->addWidget(p.fileName, 1);
    head->addWidget(closeButton);

    p.progress = new QProgressBar(this);
    p.progress->setRange(0, 100);
    p.cancel = new QPushButton(local(QStringLiteral("取消")), this);
    p.cancel->setObjectName(QStringLiteral("reviewCancel"));
    connect(p.cancel, &QPushButton::clicked, this, &ReviewView::cancelLoad);
    auto *loading = new QHBoxLayout;
    loading->addWidget(p.progress, 1);
    loading->addWidget(p.cancel);
    p.problem = textLine(this, kWarningText);
    p.problem->setObjectName(QStringLiteral("reviewProblem"));
    p.malformed = textLine(this, kWarningText);

    p.rate = textLine(this, kDimText);
    p.rateButton = new QPushButton(local(QStringLiteral("采样率…")), this);
    auto *rateMenu = new QMenu(p.rateButton);
    connect(rateMenu->addAction(local(QStringLiteral("设定采样率…"))), &QAction::triggered, this, &ReviewView::askRate);
    // The second action clears this file's override, so `timeAxis()` falls back to the estimate.
    connect(rateMenu->addAction(local(QStringLiteral("使用估计值"))), &QAction::triggered, this,
            [this] { setRateOverride(std::nullopt); });
    p.rateButton->setMenu(rateMenu);
    p.axisBox = new QComboBox(this);
    // Index 0 is seconds and index 1 is samples; `applyAxis` and `showRate` rely on this order.
    p.axisBox->addItem(local(QStringLiteral("秒")));
    p.axisBox->addItem(local(QStringLiteral("采样点")));
    // `activated` fires only on the user's choice, so `applyAxis` setting the current index does
    // not call back into here.
    connect(p.axisBox, &QComboBox::activated, this, [this](int index) { setSecondsAxis(index == 0); });
    auto *rateRow = new QHBoxLayout;
    rateRow->addWidget(p.rate, 1);
    rateRow->addWidget(p.axisBox);
    rateRow->addWidget(p.rateButton);

    p.plot = new ReviewPlot(m_ui, m_viewport, this);
    connect(p.plot, &ReviewPlot::viewportEdited, this, &ReviewView::viewportChanged);
    connect(p.plot, &ReviewPlot::hovered, this, &ReviewView::showCrosshair);
    // `which` comes straight from the plot; `placeCursor` drops any value other than 0 or 1.
    connect(p.plot, &ReviewPlot::cursorPlaced, this, [this](int which, qint64 row) { placeCursor(which, row); });
    connect(p.plot, &ReviewPlot::moveRequested, this, &ReviewView::moveSeries);
    p.overview = new ReviewOverview(m_viewport, this);
    connect(p.overview, &ReviewOverview::viewportEdited, this, &ReviewView::viewportChanged);

    p.crosshair = textLine(this, Qt::white);
    p.cursors = textLine(this, Qt::white);
    p.hint = textLine(this, kDimText);
    p.hint->setText(local(QStringLiteral("拖动: 平移 · Shift+拖动或右键拖动: 框选缩放 · 滚轮/双指/+ −: 缩放 · ← → Home End: 移动 · 双击: 全部 · 单击: 光标 A · Shift+单击或右键: 光标 B · 键 A/B: 光标放在十字线处 · Esc: 清除光标 · 点图例: 移到其他图表")));
    QFont small = p.hint->font();
    small.setPixelSize(qRound(px(11)));
    for (QLabel *l : {p.hint, p.crosshair, p.cursors, p.rate, p.fileName})
        l->setFont(small);

    auto *all = new QPushButton(local(QStringLiteral("全部")), this);
    connect(all, &QPushButton::clicked, this, [this] {
        m_viewport.showAll();
        viewportChanged();
    });
    auto *csv = new QPushButton(local(QStringLiteral("导出CSV")), this);
    csv->setObjectName(QStringLiteral("reviewCsv"));
    connect(csv, &QPushButton::clicked, this, [this] { exportCsv(); });
    auto *png = new QPushButton(local(QStringLiteral("导出PNG")), this);
    png->setObjectName(QStringLiteral("reviewPng"));
    connect(png, &QPushButton::clicked, this, [this] { exportPng(); });
    p.sizeBox = new QComboBox(this);
    // The first entry carries an empty QSize, which `savePng` replaces with the window's size in
    // device pixels.
    p.sizeBox->addItem(local(QStringLiteral("窗口大小")), QSize());
    for (const QSize &s : kPictureSizes)
        p.sizeBox->addItem(QStringLiteral("%1×%2").arg(s.width()).arg(s.height()), s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addStretch(1);
    buttons->addWidget(csv);
    buttons->addWidget(png);
    buttons->addWidget(p.sizeBox);
    // These three are enabled in `showRecording` only while a recording is shown.
    p.fileButtons = {all, csv, png};
    // Keys belong to the page (zoom, pan, cursors), not to the last button clicked.
    for (QWidget *w : std::initializer_list<QWidget *>{closeButton, p.cancel, p.rateButton, all, csv, png})
        w->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    const int margin = qRound(px(8));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(qRound(px(4)));
    layout->addLayout(head);
    layout->addLayout(loading);
    layout->addWidget(p.problem);
    layout->addWidget(p.malformed);
    layout->addLayout(rateRow);
    layout->addWidget(p.plot, 1);
    layout->addWidget(p.overview);
    layout->addWidget(p.crosshair);
    layout->addWidget(p.cursors);
    layout->addWidget(p.hint);
    layout->addLayout(buttons);
}

void ReviewView::openFile(const QString &path)
{
    Parts &p = *m_parts;
    p.problem->clear();
    p.progress->setValue(0);
    p.progress->show();
    p.cancel->show();
    p.fileName->setText(QFileInfo(path).fileName());
    m_path = path;
    p.loader.load(path);
}

bool ReviewView::loading() const
{
    return m_parts->loader.busy();
}

void ReviewView::cancelLoad()
{
    m_parts->loader.cancel();
}

void ReviewView::onLoaded(std::shared_ptr<const LoadedRecording> result)
{
    Parts &p = *m_parts;
    p.progress->hide();
    p.cancel->hide();
    // A null result counts as a failure too: its name then comes from `m_path` and its reason is
    // empty.
    const bool ok = result && result->recording.ok();
    if (!ok) {
        // The page keeps what it showed; it only says why this file cannot be shown.
        const QString name = result ? QFileInfo(result->path).fileName() : QFileInfo(m_path).fileName();
        const QString reason = result ? recordingProblemText(result->recording, m_ui) : QString();
        p.problem->setText(name + QStringLiteral(": ") + reason);
        // `m_path` goes back to the file still shown, or to empty when none has been shown yet.
        m_path = m_recording ? m_recording->path : QString();
        p.fileName->setText(m_recording ? QFileInfo(m_recording->path).fileName() : QString());
        DebugLogger::w(local(QStringLiteral("无法显示记录: ")) + name + QStringLiteral(": ") + reason);
        emit loaded(false);
        return;
    }
    m_recording = std::move(result);
    m_path = m_recording->path;
    p.problem->clear();
    const Recording &rec = m_recording->recording;
    // The estimate is made once per load. A later override does not change it; `timeAxis()` only
    // prefers the override over it.
    p.estimate = estimateRate(rec.rows, m_recording->path);
    // Cursors and hover are cleared because their rows belong to the previous file; the viewport
    // and grouping start over for the new row count.
    m_viewport.reset(rec.rows);
    m_grouping = ReviewGrouping::defaults(rec);
    p.cursorRows = {};
    p.hover.reset();
    showRecording();
    emit loaded(true);
}

void ReviewView::showRecording()
{
    Parts &p = *m_parts;
    const bool has = m_recording != nullptr;
    // While a load is under way, the progress bar and cancel button stay up.
    if (!loading()) {
        p.progress->hide();
        p.cancel->hide();
    }
    // The problem line shows only when `onLoaded` left a reason in it.
    p.problem->setVisible(!p.problem->text().isEmpty());
    const QString malformed = has ? rv::malformedText(m_recording->recording, m_ui) : QString();
    p.malformed->setText(malformed);
    p.malformed->setVisible(!malformed.isEmpty());
    for (QPushButton *b : p.fileButtons)
        b->setEnabled(has);
    p.rateButton->setEnabled(has);
    p.axisBox->setEnabled(has);
    // The overview shows speed when there is a speed chart: a run's shape at a glance.
    int overviewSeries = -1;
    if (has) {
        // Charts are tried in the order 2, 0, 1, 3, and the first series of the first non-empty
        // one is used. When every chart is empty, -1 goes to the overview.
        for (int c : {2, 0, 1, 3})
            if (!m_grouping.seriesOf(c).empty()) {
                overviewSeries = m_grouping.seriesOf(c).front();
                break;
            }
    }
    p.overview->setRecording(m_recording, overviewSeries);
    p.plot->setRecording(m_recording, m_grouping);
    // `showRate` also runs `applyAxis`, so the plot's time axis matches the new recording before
    // the cursor and crosshair readouts are rebuilt.
    showRate();
    showCursors();
    showCrosshair(p.hover);
}

bool ReviewView::moveSeries(int series, int chart)
{
    // The plot is given the grouping again only when something actually moved. The overview's
    // series is not chosen again here.
    if (!m_grouping.move(series, chart))
        return false;
    m_parts->plot->setRecording(m_recording, m_grouping);
    return true;
}

ReviewTimeAxis ReviewView::timeAxis() const
{
    if (!m_recording)
        return ReviewTimeAxis();
    // With no override stored for this path, the rate comes from the load's estimate.
    return ReviewTimeAxis(RecordingRates(m_prefs).rate(m_recording->path, m_parts->estimate));
}

void ReviewView::setRateOverride(std::optional<double> samplesPerSecond)
{
    if (!m_recording)
        return;
    RecordingRates rates(m_prefs);
    // The override is stored per file path in the preferences. Every readout that shows seconds is
    // then rebuilt, since each one reads `timeAxis()`.
    if (samplesPerSecond)
        rates.setOverride(m_recording->path, *samplesPerSecond);
    else
        rates.clearOverride(m_recording->path);
    showRate();
    showCursors();
    showCrosshair(m_parts->hover);
}

void ReviewView::setSecondsAxis(bool seconds)
{
    // The wish for seconds is kept even when no rate is known. `secondsAxis` ANDs it with
    // `hasSeconds`, so the choice takes effect once a rate exists.
    m_parts->seconds = seconds;
    applyAxis();
}

bool ReviewView::secondsAxis() const
{
    return m_parts->seconds && timeAxis().hasSeconds();
}

void ReviewView::applyAxis()
{
    Parts &p = *m_parts;
    const bool seconds = secondsAxis();
    // The box shows the axis in effect. For example, it switches back to samples when seconds were
    // asked for but no rate is known.
    p.axisBox->setCurrentIndex(seconds ? 0 : 1);
    // A default `ReviewTimeAxis` is the one used for counting samples.
    p.plot->setTimeAxis(seconds ? timeAxis() : ReviewTimeAxis());
}

void ReviewView::showRate()
{
    Parts &p = *m_parts;
    if (!m_recording) {
        p.rate->clear();
        applyAxis();
        return;
    }
    const auto userRate = RecordingRates(m_prefs).override(m_recording->path);
    p.rate->setText(review_text::rateLine(p.estimate, userRate, m_recording->recording.rows, m_ui));
    // Seconds need a rate; without one the axis can only count samples.
    if (auto *model = qobject_cast<QStandardItemModel *>(p.axisBox->model()); model && model->item(0))
        model->item(0)->setEnabled(timeAxis().hasSeconds());
    applyAxis();
}

void ReviewView::askRate()
{
    if (!m_recording)
        return;
    auto *dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setInputMode(QInputDialog::DoubleInput);
    dialog->setWindowTitle(local(QStringLiteral("采样率")));
    dialog->setLabelText(local(QStringLiteral("此文件的采样率 (采样/秒):")));
    // Rates from 0.001 to 1e9 with three decimals. The dialog opens on the current rate, or on
    // 1000 when none is known.
    dialog->setDoubleRange(0.001, 1e9);
    dialog->setDoubleDecimals(3);
    dialog->setDoubleValue(timeAxis().rate().value_or(1000.0));
    // `doubleValueSelected` fires only when the dialog is accepted. `open()` returns at once, and
    // the dialog deletes itself on close.
    connect(dialog, &QInputDialog::doubleValueSelected, this, [this](double value) { setRateOverride(value); });
    dialog->open();
}

void ReviewView::viewportChanged()
{
    Parts &p = *m_parts;
    p.plot->refresh();
    p.overview->update();
    // The pointer now stands over another sample: the crosshair follows it.
    if (p.hover && p.plot->underMouse())
        showCrosshair(std::clamp(p.plot->sampleAtX(p.plot->mapFromGlobal(QCursor::pos()).x()), 0.0,
                                 static_cast<double>(std::max<qint64>(0, m_viewport.rows() - 1))));
}

void ReviewView::placeCursor(int which, std::optional<qint64> row)
{
    // Only 0 (A) and 1 (B) exist; any other index does nothing.
    if (which < 0 || which > 1)
        return;
    if (row && m_recording)
        row = std::clamp<qint64>(*row, 0, std::max<qint64>(0, m_recording->recording.rows - 1));
    m_parts->cursorRows[static_cast<std::size_t>(which)] = m_recording ? row : std::nullopt;
    showCursors();
}

std::optional<qint64> ReviewView::cursorRow(int which) const
{
    return which == 0 || which == 1 ? m_parts->cursorRows[static_cast<std::size_t>(which)] : std::nullopt;
}

void ReviewView::showCursors()
{
    Parts &p = *m_parts;
    // The plot is given both cursors even without a recording, in which case `placeCursor` has
    // left them empty.
    p.plot->setCursors(p.cursorRows[0], p.cursorRows[1]);
    const QString text = m_recording ? review_text::cursorLine(m_recording->recording, timeAxis(), p.cursorRows[0], p.cursorRows[1], m_ui)
                                     : QString();
    p.cursors->setText(text);
    p.cursors->setVisible(!text.isEmpty());
    keepHeight(p.cursors);
}

void ReviewView::showCrosshair(std::optional<double> sample)
{
    Parts &p = *m_parts;
    p.hover = m_recording ? sample : std::nullopt;
    // Both the plot's line and the readout use the nearest whole row, while `hover` keeps the
    // fractional sample. Without a recording the hover is dropped.
    p.plot->setCrosshair(p.hover ? std::optional<double>(std::round(*p.hover)) : std::nullopt);
    p.crosshair->setText(p.hover ? review_text::crosshairLine(m_recording->recording, timeAxis(), std::llround(*p.hover), m_ui)
                                 : QString());
    keepHeight(p.crosshair);
}

void ReviewView::keepHeight(QLabel *label)
{
    // A readout that wraps onto one more line for some values would resize the charts under
    // the pointer while it moves: the line only grows, until the page's width changes.
    const int needed = label->heightForWidth(std::max(1, label->width()));
    if (needed > label->minimumHeight())
        label->setMinimumHeight(needed);
}

QString ReviewView::problemText() const
{
    return m_parts->problem->text();
}

QString ReviewView::malformedText() const
{
    return m_parts->malformed->text();
}

QString ReviewView::rateText() const
{
    return m_parts->rate->text();
}

QString ReviewView::crosshairText() const
{
    return m_parts->crosshair->text();
}

QString ReviewView::cursorText() const
{
    return m_parts->cursors->text();
}

void ReviewView::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The zoom keys zoom around the middle of the visible range.
    const double centre = (m_viewport.from() + m_viewport.to()) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        m_viewport.zoomAt(centre, ReviewViewport::kZoomStep);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        // Zooming out uses the reciprocal of the zoom-in step.
        m_viewport.zoomAt(centre, 1.0 / ReviewViewport::kZoomStep);
        break;
    case Qt::Key_Left:
        // Each arrow key pans by `kPanStep` times the visible span, so a step covers the same
        // share of the view at any zoom.
        m_viewport.panBy(-ReviewViewport::kPanStep * m_viewport.span());
        break;
    case Qt::Key_Right:
        m_viewport.panBy(ReviewViewport::kPanStep * m_viewport.span());
        break;
    case Qt::Key_Home:
        m_viewport.toStart();
        break;
    case Qt::Key_End:
        m_viewport.toEnd();
        break;
    case Qt::Key_A:
    case Qt::Key_B:
        // At the crosshair: the keyboard's way to place a cursor exactly where the values are read.
        if (m_parts->hover)
            placeCursor(event->key() == Qt::Key_A ? 0 : 1, std::llround(*m_parts->hover));
        // A or B with no crosshair does nothing, but the key is still consumed.
        event->accept();
        return;
    case Qt::Key_Escape:
        placeCursor(0, std::nullopt);
        placeCursor(1, std::nullopt);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Only the viewport keys reach this point; the cursor keys and Escape return above without a
    // redraw.
    event->accept();
    viewportChanged();
}

bool ReviewView::eventFilter(QObject *watched, QEvent *event)
{
    // Other events pass on to the base filter's result, so the parent still gets its own events.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ReviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keys zoom and pan at once, without a click on the charts first.
    setFocus();
}

void ReviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Another width wraps the readouts anew.
    m_parts->crosshair->setMinimumHeight(0);
    m_parts->cursors->setMinimumHeight(0);
}

} // namespace rv
