// The review page's exports: the visible range as CSV in the file's own format, and the charts
// as a PNG of the size asked for, into the documents folder with a toast naming the file.
#include "ui/review/review_view.h"

#include "common/documents.h"
#include "logging/debuglogger.h"
#include "recording/recording_export.h"
#include "ui/review/review_plot.h"
#include "ui/review/review_text.h"
#include "ui/review/review_view_parts.h"
#include "ui/shell/toast_sink.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace rv {

bool ReviewView::savePng(const QString &path, QSize pixels, QString *error)
{
    // An empty size becomes the window's size in device pixels: for example, a 1280×720 window at
    // ratio 2 gives 2560×1440.
    if (pixels.isEmpty())
        pixels = window()->size() * window()->devicePixelRatioF();
    // This also fails when the window itself has no size.
    if (!m_recording || pixels.isEmpty()) {
        if (error)
            *error = local(QStringLiteral("没有可导出的记录"));
        return false;
    }
    const QImage image = m_parts->plot->picture(pixels);
    // A null picture and a failed write give the same error, naming the path.
    if (image.isNull() || !image.save(path, "PNG")) {
        if (error)
            *error = local(QStringLiteral("无法写入文件: ")) + path;
        return false;
    }
    return true;
}

bool ReviewView::saveCsv(const QString &path, QString *error)
{
    if (!m_recording) {
        if (error)
            *error = local(QStringLiteral("没有可导出的记录"));
        return false;
    }
    const review_text::RowRange rows = review_text::visibleRows(m_viewport);
    // Only the rows the view shows, whole or in part, are written: [first, end).
    return exportRecordingRange(m_recording->recording, rows.first, rows.end, path, error);
}

QString ReviewView::exportPath(const QString &suffix) const
{
    const QString folder = documentsPath() + QStringLiteral("/Rotavisor/charts");
    // The timestamp goes down to milliseconds; the loop below adds "-2", "-3" and so on while a
    // file of that name exists.
    const QString stem = review_text::exportStem(m_path, review_text::visibleRows(m_viewport)) + QLatin1Char('_')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = folder + QLatin1Char('/') + stem + suffix;
    for (int n = 2; QFileInfo::exists(path); ++n) // two exports within a millisecond
        path = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(n) + suffix;
    // The folder is created before the path is returned, because `savePng` and `saveCsv` write
    // straight into it.
    QDir().mkpath(folder);
    return path;
}

QSize ReviewView::chosenPictureSize() const
{
    // The window-size entry holds an empty QSize, which sends `savePng` to the window's own size.
    return m_parts->sizeBox->currentData().toSize();
}

namespace {
// On failure this logs and shows an error toast, using the error text or, when that is empty, the
// path, and returns an empty string. On success it returns the path. `toasts` may be null.
QString reportExport(bool ok, const QString &path, const QString &error, const UiContext &ui, ToastSink *toasts)
{
    if (!ok) {
        const QString text = ui.toLocal(QStringLiteral("导出失败: ")) + (error.isEmpty() ? path : error);
        DebugLogger::w(text);
        if (toasts)
            toasts->errorToast(text);
        return {};
    }
    DebugLogger::i(ui.toLocal(QStringLiteral("图表已导出到 ")) + path);
    if (toasts)
        toasts->lastingToast(ui.toLocal(QStringLiteral("文件位于下述位置：")) + path);
    return path;
}
} // namespace

QString ReviewView::exportPng(QSize pixels)
{
    if (!m_recording)
        return {};
    // An empty size falls back to the size chosen in the page's combo box.
    if (pixels.isEmpty())
        pixels = chosenPictureSize();
    const QString path = exportPath(QStringLiteral(".png"));
    QString error;
    const bool ok = savePng(path, pixels, &error);
    return reportExport(ok, path, error, m_ui, m_toasts);
}

QString ReviewView::exportCsv()
{
    if (!m_recording)
        return {};
    const QString path = exportPath(QStringLiteral(".csv"));
    QString error;
    const bool ok = saveCsv(path, &error);
    return reportExport(ok, path, error, m_ui, m_toasts);
}

} // namespace rv
