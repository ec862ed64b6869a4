#pragma once

// What the review page holds besides its model: its widgets, the loader and what it shows. Shared
// by the page's source files only.
#include "recording/recording_loader.h"
#include "recording/recording_rate.h"
#include "ui/review/review_view.h"

#include <QList>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace rv {

struct ReviewView::Parts
{
    RecordingLoader loader;
    ReviewPlot *plot = nullptr;
    ReviewOverview *overview = nullptr;
    QLabel *fileName = nullptr;
    QProgressBar *progress = nullptr;
    QPushButton *cancel = nullptr;
    QLabel *problem = nullptr;
    QLabel *malformed = nullptr;
    QLabel *rate = nullptr;
    QPushButton *rateButton = nullptr;
    QComboBox *axisBox = nullptr;
    QLabel *crosshair = nullptr;
    QLabel *cursors = nullptr;
    QLabel *hint = nullptr;
    QComboBox *sizeBox = nullptr;
    QList<QPushButton *> fileButtons; // need a recording
    RateEstimate estimate;
    bool seconds = true;
    std::optional<double> hover;
    std::array<std::optional<qint64>, 2> cursorRows{};
};

} // namespace rv
