// The log page draws its level icons and its button glyphs from the same SVG assets the widget
// gallery shows, tinted: one drawing of each, not a second hand-painted copy.
#include "ui/instruments/instrument_assets.h"
#include "ui/log/log_level_style.h"
#include "ui/log/log_output_page.h"

#include "logging/debuglogger.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QToolButton>

namespace rv::test {
namespace {

// The icon is rendered at `side` × `side` with a device pixel ratio of 1. It is converted to the
// same format as `assetImage`, so QImage equality compares pixels alike.
QImage iconImage(const QIcon &icon, int side)
{
    return icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage assetImage(const QString &asset, const QColor &colour, int side)
{
    return tintedPixmap(asset, QSize(side, side), colour, 1.0).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

TEST(LogIcons, buttonsAndTheLevelMenuShowTheGalleryAssets)
{
    using namespace instrument_asset;
    LogOutputPage page{UiContext(false)};
    // The button glyphs use white at alpha 200.
    const QColor glyph(255, 255, 255, 200);
    const struct
    {
        const char *button;
        QString asset;
    } buttons[] = {
        {"logDownButton", kDownArrow},
        {"logClearButton", kClearAll},
        {"logShareButton", kShare},
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.button);
        auto *button = page.findChild<QToolButton *>(QString::fromLatin1(b.button));
        ASSERT_NE(button, nullptr);
        const QImage expected = assetImage(b.asset, glyph, 24);
        EXPECT_EQ(iconImage(button->icon(), 24), expected);
        // Comparing against a blank image of the same size keeps an empty icon from passing
        // against an empty asset.
        EXPECT_NE(iconImage(button->icon(), 24), QImage(expected.size(), expected.format()));
    }

    QMenu *menu = page.findChild<QToolButton *>(QStringLiteral("logLevelButton"))->menu();
    const LogLevel levels[] = {LogLevel::Verbose, LogLevel::Debug, LogLevel::Info,
                               LogLevel::Warning, LogLevel::Error, LogLevel::Wtf};
    // The menu holds exactly the six levels, in this order.
    ASSERT_EQ(menu->actions().size(), std::size(levels));
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        const LogLevelStyle style = logLevelStyle(levels[i]);
        SCOPED_TRACE(style.icon.toStdString());
        // The i-th action's icon must be the level's own asset, tinted in the level's own colour.
        EXPECT_EQ(iconImage(menu->actions().at(static_cast<int>(i))->icon(), 24),
                  assetImage(style.icon, style.colour, 24));
    }
}

} // namespace
} // namespace rv::test
