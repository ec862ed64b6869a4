#pragma once

#include "common/localizations.h"

#include <QSize>
#include <QString>

#include <optional>

class QTextStream;

namespace rv {

class Preferences;

// `rotavisor --plot FILE --png OUT [--from S --to S] [--size WxH]`: the review page's four charts
// of a recording drawn into a PNG, for reports and scripts, without showing a window.
struct PlotRequest
{
    static constexpr QSize kDefaultSize{1200, 900};

    QString file;
    QString png;
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
    QSize size = kDefaultSize;
};

// "1600x900" as a picture size, or nothing when it is not one (each side 16 to 16384 pixels).
std::optional<QSize> parsePlotSize(const QString &text);

// Loads the recording, shows the range asked for and writes the picture. Returns the exit code:
// 0 written (its path printed on `out`), 1 when the file cannot be shown, the range asks for
// seconds without a known sample rate, or the picture cannot be written (the reason on `err`).
// Seconds count from the first sample; the rate is the one the review page would use (the
// user's for that file, else the estimate from the file).
int runPlot(const PlotRequest &request, const UiContext &ui, Preferences &prefs, QTextStream &out, QTextStream &err);

} // namespace rv
