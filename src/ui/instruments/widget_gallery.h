#pragma once

#include "common/localizations.h"

#include <QString>

class QWidget;

namespace rv {

// A page showing every instrument in a few motor states (stopped, running at 30 % and 90 % of
// its range, faulted) and the images the pages use, in the UI language: for looking at them
// without a motor, and for screenshots. The caller owns the result.
QWidget *buildWidgetGallery(const UiContext &ui);

// `rotavisor --widget-gallery [--screenshot FILE]`: with a file, renders the gallery into it as a
// PNG, prints the path and returns the exit code; without one, shows the gallery in a window
// and runs until it is closed.
int runWidgetGallery(const UiContext &ui, const QString &screenshotPath);

} // namespace rv
