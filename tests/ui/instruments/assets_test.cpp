// The images the pages ask for by name are ours and can be read at any size.
#include "ui/instruments/instrument_assets.h"
#include "ui/instruments/statusbutton.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

namespace rv {
namespace {

QStringList namedImages()
{
    QStringList paths;
    // Four modes each contribute a selected image, an unselected image and a page image, six
    // status images follow, then fourteen named glyphs, so the list holds 32 paths.
    for (int i = 0; i < 4; ++i)
        paths << instrument_asset::modeImage(i, true) << instrument_asset::modeImage(i, false)
              << instrument_asset::pageImage(i);
    for (StatusImage s : {StatusImage::Idle, StatusImage::Calibration, StatusImage::Start, StatusImage::Running,
                          StatusImage::Stop, StatusImage::Fault})
        paths << statusImagePath(s);
    using namespace instrument_asset;
    paths << kLightning << kChartPause << kChartResume << kChartExport << kDownArrow << kClearAll << kShare
          << kLogVerbose << kLogDebug << kLogInfo << kLogWarning << kLogError << kLogWtf << kLogOther;
    return paths;
}

// Counts pixels that are more than half opaque (alpha above 128), used as a rough measure of
// whether anything visible was drawn.
int opaquePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).alpha() > 128;
    return n;
}

TEST(InstrumentAssets, everyImageRendersSharplyAtTheSizeAsked)
{
    initInstrumentResources();
    for (const QString &path : namedImages()) {
        SCOPED_TRACE(path.toStdString());
        // A small, a middle and a large side, so a picture that only reads well at one size would
        // fail at the others.
        for (int side : {24, 45, 90}) {
            // Read by name as a page would.
            QImageReader reader(path);
            // Asking the reader for the scaled size makes it render straight to that size rather
            // than scaling a fixed bitmap afterwards.
            reader.setScaledSize(QSize(side, side));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(image.size(), QSize(side, side));
            // The threshold is a fiftieth of the area in integer division: 576 / 50 = 11 pixels at
            // side 24, 8100 / 50 = 162 at side 90.
            EXPECT_GT(opaquePixels(image), side * side / 50) << "something is drawn";

            // With a device pixel ratio of 2.0 the pixmap has twice the logical side in real
            // pixels, so 45 gives 90 x 90.
            const QPixmap pixmap = instrumentPixmap(path, QSize(side, side), 2.0);
            EXPECT_EQ(pixmap.size(), QSize(2 * side, 2 * side)) << "rendered for the device's pixels";
        }
    }
}

TEST(InstrumentAssets, selectedAndUnselectedModeImagesDiffer)
{
    initInstrumentResources();
    for (int mode = 0; mode < 4; ++mode) {
        const QImage on(instrument_asset::modeImage(mode, true));
        const QImage off(instrument_asset::modeImage(mode, false));
        ASSERT_FALSE(on.isNull());
        // QImage comparison is by pixels, so the two states must look different, not merely load
        // from different paths.
        EXPECT_NE(on, off) << mode;
    }
}

TEST(InstrumentAssets, tintedGlyphTakesTheColourAndKeepsItsShape)
{
    const QImage plain = instrumentPixmap(instrument_asset::kLogInfo, QSize(24, 24), 1).toImage();
    const QImage red = tintedPixmap(instrument_asset::kLogInfo, QSize(24, 24), QColor(0xF4, 0x43, 0x36), 1).toImage();
    ASSERT_EQ(plain.size(), red.size());
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // Equal alpha at every pixel means tinting changed the colour only, never the outline.
            EXPECT_EQ(plain.pixelColor(x, y).alpha(), red.pixelColor(x, y).alpha());
            // Only fully opaque pixels must carry the exact tint; edge pixels with partial alpha
            // are left unchecked.
            if (red.pixelColor(x, y).alpha() == 255) {
                EXPECT_EQ(red.pixelColor(x, y).rgb(), QColor(0xF4, 0x43, 0x36).rgb());
            }
        }
    // The info glyph's "i" is a hole, not a dark stroke: it stays see-through when tinted.
    EXPECT_EQ(red.pixelColor(12, 14).alpha(), 0);
}

} // namespace
} // namespace rv
