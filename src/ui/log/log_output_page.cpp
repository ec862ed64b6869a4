#include "ui/log/log_output_page.h"

#include "logging/debuglogger.h"
#include "ui/instruments/instrument_assets.h"
#include "ui/log/log_level_style.h"
#include "ui/log/log_list_model.h"
#include "ui/log/log_row_delegate.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/theme.h"

#include <QAction>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

const QColor kBackground = QColor::fromRgba(0xFF16191E);
const QColor kShadow = QColor::fromRgba(0xFF2B2D38);
constexpr int kButtonSize = 34;
constexpr int kButtonGap = 8;
constexpr int kButtonInset = 12; // from the frame's bottom right corner
constexpr int kFrameMargin = 5;  // around the list inside its frame

// A list whose last rows end above the floating buttons: the strip under the viewport is the
// list's own background, and the buttons sit on it.
class LogListView : public QListView
{
public:
    using QListView::QListView;
    void reserveBottom(int height) { setViewportMargins(0, 0, 0, height); }
};

const QColor kGlyphColour(255, 255, 255, 200);

QIcon levelIcon(LogLevel level)
{
    const LogLevelStyle style = logLevelStyle(level);
    return logGlyphIcon(style.icon, style.colour);
}

} // namespace

LogOutputPage::LogOutputPage(const UiContext &ui, QWidget *parent) : QWidget(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("logOutputPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::Base, kBackground);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFixedWidth(static_cast<int>(std::lround(px(kDesignWidth))));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // App bar: the title and the level menu.
    auto *bar = new QWidget(this);
    bar->setFixedHeight(static_cast<int>(std::lround(px(50))));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(static_cast<int>(px(12)), 0, static_cast<int>(px(6)), 0);
    auto *title = new QLabel(m_ui.toLocal(QStringLiteral("LOG输出")), bar);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(static_cast<int>(std::lround(px(16))));
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white"));
    barLayout->addWidget(title);
    barLayout->addStretch();
    m_levelButton = new QToolButton(bar);
    m_levelButton->setObjectName(QStringLiteral("logLevelButton"));
    applyIconButtonLook(m_levelButton);
    m_levelButton->setIconSize(QSize(24, 24));
    m_levelButton->setPopupMode(QToolButton::InstantPopup);
    m_levelMenu = new QMenu(m_levelButton);
    for (LogLevel level : {LogLevel::Verbose, LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error,
                           LogLevel::Wtf}) {
        QAction *action = m_levelMenu->addAction(levelIcon(level), logLevelMenuText(level));
        connect(action, &QAction::triggered, this, [this, level] {
            DebugLogger::resetLevel(level);
            updateLevelButton();
        });
    }
    m_levelButton->setMenu(m_levelMenu);
    barLayout->addWidget(m_levelButton);
    layout->addWidget(bar);

    // The list in a rounded box with a soft shadow.
    m_listFrame = new QWidget(this);
    auto *frameLayout = new QVBoxLayout(m_listFrame);
    frameLayout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    auto *list = new LogListView(m_listFrame);
    list->reserveBottom(kButtonSize + kButtonInset - kFrameMargin + kButtonGap / 2);
    m_list = list;
    m_list->setObjectName(QStringLiteral("logList"));
    m_model = new LogListModel(this);
    m_model->setEmptyMessageText(m_ui.toLocal(QStringLiteral("（无描述）")));
    m_list->setModel(m_model);
    auto *delegate = new LogRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // A wrapped row's height depends on the width, which changes when the scroll bar comes or
    // goes: with word wrap on, the list lays its rows out again on every resize.
    m_list->setWordWrap(true);
    // A click on a row without modifiers shows its whole message wrapped, a second click folds
    // it again. While every row is folded they are all one height, and the list measures one row
    // instead of all of them each time lines arrive or are trimmed; only while a row is shown
    // whole do the heights differ.
    m_list->setUniformItemSizes(true);
    connect(m_list, &QAbstractItemView::clicked, this, [this, delegate](const QModelIndex &index) {
        if (QGuiApplication::keyboardModifiers() != Qt::NoModifier)
            return;
        m_model->toggleExpanded(index.row());
        matchUniformRows();
        emit delegate->sizeHintChanged(index);
    });
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows can be selected (click, shift- and ctrl-click) and copied as text; a click gives the
    // list the focus so Ctrl+C reaches it.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setFocusPolicy(Qt::ClickFocus);
    m_list->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_rowMenu = new QMenu(m_list);
    m_copyAction = m_rowMenu->addAction(m_ui.toLocal(QStringLiteral("复制")));
    m_copyAction->setShortcut(QKeySequence::Copy); // shown in the menu; the key itself is handled below
    connect(m_copyAction, &QAction::triggered, this, &LogOutputPage::copySelection);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex under = m_list->indexAt(at);
        if (under.isValid() && !m_list->selectionModel()->isSelected(under))
            m_list->selectionModel()->select(under, QItemSelectionModel::ClearAndSelect);
        m_copyAction->setEnabled(m_list->selectionModel()->hasSelection());
        m_rowMenu->popup(m_list->viewport()->mapToGlobal(at));
    });
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: #16191E; border-radius: 5px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(m_list);
    shadow->setColor(kShadow);
    shadow->setBlurRadius(2);
    shadow->setOffset(0, 0);
    m_list->setGraphicsEffect(shadow);
    frameLayout->addWidget(m_list);
    layout->addWidget(m_listFrame, 1);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &LogOutputPage::onScrolled);

    m_downButton = roundButton(QStringLiteral("logDownButton"), instrument_asset::kDownArrow);
    m_clearButton = roundButton(QStringLiteral("logClearButton"), instrument_asset::kClearAll);
    m_shareButton = roundButton(QStringLiteral("logShareButton"), instrument_asset::kShare);
    connect(m_downButton, &QToolButton::clicked, this, [this] { scrollToEnd(kDownArrowScrollMs); });
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        DebugLogger::clear();
        refresh();
    });
    connect(m_shareButton, &QToolButton::clicked, this, [this] { m_lastShared = DebugLogger::share(); });
    m_downButton->hide();

    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &LogOutputPage::refresh);
    updateLevelButton();
}

LogOutputPage::~LogOutputPage()
{
    m_refresh.stop();
}

QToolButton *LogOutputPage::roundButton(const QString &objectName, const QString &glyph)
{
    auto *button = new QToolButton(m_listFrame);
    button->setObjectName(objectName);
    button->setIcon(logGlyphIcon(glyph, kGlyphColour));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: #2B2D38; border-radius: %1px; border: none; }"
                                         "QToolButton:pressed { background: #3A3D4A; }")
                              .arg(kButtonSize / 2));
    button->raise();
    return button;
}

void LogOutputPage::setOpen(bool open)
{
    if (!open) {
        m_refresh.stop();
        if (m_scroll)
            m_scroll->stop();
        m_autoScrolling = false;
        return;
    }
    if (m_refresh.isActive())
        return;
    // Every opening starts at the end, following.
    m_model->refresh();
    setFollow(true);
    m_list->scrollToBottom();
    updateLevelButton();
    m_refresh.start();
}

void LogOutputPage::refresh()
{
    QScrollBar *bar = m_list->verticalScrollBar();
    const int before = bar->value();
    const LogListModel::Change change = m_model->refresh();
    matchUniformRows(); // the expanded row may have been trimmed
    if (!m_follow && change.removedFromFront > 0) {
        // Lines trimmed above the view: move with the lines the user is reading.
        const int rowHeight = LogRowDelegate::rowHeight(m_list->font());
        m_autoScrolling = true;
        bar->setValue(std::max(0, before - change.removedFromFront * rowHeight));
        m_autoScrolling = false;
    }
    if (m_follow)
        scrollToEnd(kFollowScrollMs);
    m_downButton->setVisible(!m_follow);
    placeButtons();
    updateLevelButton();
}

void LogOutputPage::matchUniformRows()
{
    const bool uniform = !m_model->anyExpanded();
    if (m_list->uniformItemSizes() == uniform)
        return;
    m_list->setUniformItemSizes(uniform);
    m_list->doItemsLayout();
}

void LogOutputPage::scrollToEnd(int durationMs)
{
    QScrollBar *bar = m_list->verticalScrollBar();
    if (m_scroll)
        m_scroll->stop();
    if (bar->value() >= bar->maximum()) {
        setFollow(true);
        return;
    }
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(durationMs);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, this, [this, bar] {
        m_autoScrolling = false;
        // Lines may have come in during the animation; the end is where the list is now.
        bar->setValue(bar->maximum());
        setFollow(true);
    });
    m_scroll = animation;
    m_autoScrolling = true;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LogOutputPage::onScrolled(int value)
{
    if (m_autoScrolling)
        return;
    setFollow(value >= m_list->verticalScrollBar()->maximum());
}

void LogOutputPage::setFollow(bool follow)
{
    m_follow = follow;
    DebugLogger::setFollow(follow);
    // The button shows at the next tick, like the rest of the page; only hide it at once when
    // following again, so it never offers to jump to where the list already is.
    if (follow)
        m_downButton->hide();
}

void LogOutputPage::updateLevelButton()
{
    m_levelButton->setIcon(levelIcon(DebugLogger::logLevel()));
    m_levelButton->setToolTip(logLevelMenuText(DebugLogger::logLevel()));
}

void LogOutputPage::placeButtons()
{
    const QRect area = m_listFrame->rect().adjusted(0, 0, -kButtonInset, -kButtonInset);
    int x = area.right() - kButtonSize;
    const int y = area.bottom() - kButtonSize;
    for (QToolButton *b : {m_shareButton, m_clearButton, m_downButton}) {
        if (!b->isVisibleTo(m_listFrame) && b == m_downButton)
            continue;
        b->move(x, y);
        b->raise();
        x -= kButtonSize + kButtonGap;
    }
}

void LogOutputPage::copySelection()
{
    QList<int> rows;
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes())
        rows.append(index.row());
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    QGuiApplication::clipboard()->setText(m_model->rowsText(rows));
}

bool LogOutputPage::eventFilter(QObject *watched, QEvent *event)
{
    // The list's own Ctrl+C copies only the current row's message; this copies every selected row.
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LogOutputPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

} // namespace rv
