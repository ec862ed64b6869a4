#pragma once

#include <QSizeF>

namespace rv {

// Screen measures every page sizes itself by. The pages were designed for a 1600-pixel-tall
// screen at ratio 2, i.e. 800 logical pixels; `scale` says how much bigger our window is.
// Values are process-wide and set once before the first widget is built (tests set them
// explicitly).
class SizeFit
{
public:
    // From the primary screen's pixel ratio and the window's start size, 540 x 900 logical
    // pixels: the main window does not exist yet when the root builds its first widget.
    static void initialize();
    // From a window's physical size (either orientation) and its device pixel ratio.
    static void initialize(const QSizeF &physicalSize, double devicePixelRatio);

    static double physicalWidth() { return s.physicalWidth; }   // shorter side, physical pixels
    static double physicalHeight() { return s.physicalHeight; } // longer side, physical pixels
    static double pixelRatio() { return s.pixelRatio; }
    static double screenWidth() { return s.screenWidth; }   // shorter side, logical pixels
    static double screenHeight() { return s.screenHeight; } // longer side, logical pixels
    static double scale() { return s.scale; }

    static constexpr double kDesignHeight = 800.0;

private:
    struct Values
    {
        double physicalWidth = 540;
        double physicalHeight = 900;
        double pixelRatio = 1;
        double screenWidth = 540;
        double screenHeight = 900;
        double scale = 900 / kDesignHeight;
    };
    static Values s;
};

} // namespace rv
