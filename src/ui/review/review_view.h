#pragma once

#include "common/localizations.h"
#include "recording/recording_loader.h"
#include "recording/review_grouping.h"
#include "recording/review_viewport.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace rv {

class Preferences;
class ReviewOverview;
class ReviewPlot;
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
    // The file shown (or being loaded).
    QString path() const { return m_path; }
    bool loading() const;
    // Stops a load under way; it ends with `loaded(false)` and the page keeps what it showed.
    void cancelLoad();
    // The recording shown, or null before the first load ends well.
    std::shared_ptr<const LoadedRecording> recording() const { return m_recording; }

    ReviewViewport &viewport() { return m_viewport; }
    const ReviewGrouping &grouping() const { return m_grouping; }
    // Moves a series to another chart (what the legend's menu does); false when nothing changed.
    bool moveSeries(int series, int chart);
    // The rate the readouts and the seconds axis use: the user's for this file, else the estimate.
    ReviewTimeAxis timeAxis() const;
    // The user's rate for this file, remembered in the preferences; none: back to the estimate.
    void setRateOverride(std::optional<double> samplesPerSecond);
    // The horizontal axis in seconds (when a rate is known) or in samples.
    void setSecondsAxis(bool seconds);
    bool secondsAxis() const;
    // Redraws the charts after the viewport was changed from outside.
    void viewportChanged();

    // Cursor A (0) or B (1) at `row`; none removes it.
    void placeCursor(int which, std::optional<qint64> row);
    std::optional<qint64> cursorRow(int which) const;

    // What the page says: why the last file could not be shown (empty when it could), the
    // malformed-lines line, the rate line, the crosshair's and the cursors' readouts.
    QString problemText() const;
    QString malformedText() const;
    QString rateText() const;
    QString crosshairText() const;
    QString cursorText() const;

    // The four charts over the visible range as a PNG of `pixels` (the window's size in device
    // pixels when empty), drawn for that size; works on a page never shown. False with the
    // reason in `error`.
    bool savePng(const QString &path, QSize pixels = {}, QString *error = nullptr);
    // The visible range as CSV in the file's own format (header kept).
    bool saveCsv(const QString &path, QString *error = nullptr);
    // The export buttons: into "<documents>/Rotavisor/charts/" with a toast naming the file;
    // the path, empty on failure. `pixels` empty: the size chosen on the page.
    QString exportPng(QSize pixels = {});
    QString exportCsv();

    ReviewPlot *plot() const;
    ReviewOverview *overview() const;

signals:
    // A load ended: `ok` false when the file could not be shown (the reason is on the page).
    void loaded(bool ok);
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void onLoaded(std::shared_ptr<const LoadedRecording> result);
    void showRecording();
    void showRate();
    void showCursors();
    void showCrosshair(std::optional<double> sample);
    void applyAxis();
    void keepHeight(QLabel *label);
    void askRate();
    QString exportPath(const QString &suffix) const;
    QSize chosenPictureSize() const;
    QString local(const QString &zh) const { return m_ui.toLocal(zh); }

    UiContext m_ui;
    ToastSink *m_toasts;
    Preferences &m_prefs;
    QString m_path;
    std::shared_ptr<const LoadedRecording> m_recording;
    ReviewViewport m_viewport;
    ReviewGrouping m_grouping;
    struct Parts;
    std::unique_ptr<Parts> m_parts; // the widgets, the loader and what the page shows
};

} // namespace rv
