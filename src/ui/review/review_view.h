#pragma once

#include "common/localizations.h"
#include "recording/recording_loader.h"
#include "recording/review_grouping.h"
#include "recording/review_viewport.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace rv {

class Preferences;
class ToastSink;

// The review page: a recorded data-log file in four charts grouped like the live ones, an
// overview strip of the whole run, zoom and pan (wheel, drag-selected range, pinch, keys), a
// crosshair with every series' value and two cursors with Δt, Δvalue and 1/Δt, the sample rate
// (estimated from the file, or the user's, remembered per file), and export of the visible range
// as CSV or PNG. Loading runs on a worker thread with a progress bar and a cancel button.
//
// It covers the widget it is given as parent and follows its size, like the compare view.
class ReviewView : public QWidget
{
    Q_OBJECT

public:
    ReviewView(const UiContext &ui, ToastSink *toasts, Preferences &prefs, QWidget *parent = nullptr);
    ~ReviewView() override;

    // Starts loading `path` (a load under way is cancelled); `loaded` tells how it ended.
    void openFile(const QString &path);
    QString path() const { return m_path; }
    bool loading() const;
    // The recording shown, or null before the first load ends well.
    std::shared_ptr<const LoadedRecording> recording() const { return m_recording; }

    ReviewViewport &viewport() { return m_viewport; }
    const ReviewGrouping &grouping() const { return m_grouping; }
    ReviewTimeAxis timeAxis() const;
    // Redraws the charts after the viewport was changed from outside.
    void viewportChanged();

    // The four charts over the visible range as a PNG of `pixels` (the view's own size when
    // empty); false with the reason in `error`.
    bool savePng(const QString &path, QSize pixels = {}, QString *error = nullptr);
    // The visible range as CSV in the file's own format (header kept).
    bool saveCsv(const QString &path, QString *error = nullptr);

signals:
    // A load ended: `ok` false when the file could not be shown (the reason is on the page).
    void loaded(bool ok);
    void closed();

private:
    UiContext m_ui;
    ToastSink *m_toasts;
    Preferences &m_prefs;
    QString m_path;
    std::shared_ptr<const LoadedRecording> m_recording;
    ReviewViewport m_viewport;
    ReviewGrouping m_grouping;
    struct Parts;
    std::unique_ptr<Parts> m_parts; // the widgets and the loader, free to change
};

} // namespace rv
