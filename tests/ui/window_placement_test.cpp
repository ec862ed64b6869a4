// Where the window opens: the widget-free decisions by table, then the real window on an
// offscreen desktop of a 1366x768 laptop with a 1920x1080 monitor to its right.
#include "common/preferences.h"
#include "ui/shell/main_window.h"
#include "ui/shell/size_fit.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/window_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using rv::fitToScreen;
using rv::screenFor;

namespace {

const QRect kLaptop(0, 0, 1366, 728);            // 768 less a 40-pixel task bar
// The monitor sits directly right of the laptop with the same top edge, starting where the
// laptop's 1366 pixels end.
const QRect kMonitor(1366, 0, 1920, 1080);
const QRect kScaledLaptop(0, 0, 1280, 720);      // 2560x1440 at scale 2, or 1920x1080 at 1.5
// Lower than the 640-pixel minimum height seen below, so the screen limit has to win.
const QRect kTinyScreen(0, 0, 800, 600);

} // namespace

// fitToScreen keeps the size between a 540x640 minimum and the available area. It centres the
// frame when no point is remembered, and otherwise moves it only as far as it takes to lie inside.
TEST(WindowPlacement, theFrameFitsInsideTheAvailableAreaOfItsScreen)
{
    const struct
    {
        const char *name;
        QRect available;
        QSize wanted;
        std::optional<QPoint> at;
        QRect expected;
    } cases[] = {
        {"first start on a laptop: lower than asked, centred, wholly on screen", kLaptop, QSize(540, 900),
         std::nullopt, QRect(413, 0, 540, 728)},
        {"first start on a big monitor: the start size, centred", kMonitor, QSize(540, 900), std::nullopt,
         QRect(1366 + 690, 90, 540, 900)},
        {"scaled laptop: 720 logical pixels high", kScaledLaptop, QSize(540, 900), std::nullopt,
         QRect(370, 0, 540, 720)},
        {"remembered above the top: moved down", kLaptop, QSize(540, 900), QPoint(413, -66), QRect(413, 0, 540, 728)},
        {"remembered past the right edge: moved in", kLaptop, QSize(540, 700), QPoint(1200, 10),
         QRect(1366 - 540, 10, 540, 700)},
        {"remembered inside: kept as it was", kMonitor, QSize(700, 1000), QPoint(1500, 40),
         QRect(1500, 40, 700, 1000)},
        {"remembered wider than the screen: as wide as the screen", kScaledLaptop, QSize(1600, 700),
         QPoint(-100, 5), QRect(0, 5, 1280, 700)},
        {"remembered below the minimum: the minimum", kMonitor, QSize(300, 200), QPoint(1400, 100),
         QRect(1400, 100, 540, 640)},
        {"screen lower than the minimum: the screen wins", kTinyScreen, QSize(540, 900), std::nullopt,
         QRect(130, 0, 540, 600)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Worked case: on the laptop, 540x900 becomes 540x728 and is centred at (1366 - 540) / 2 =
        // 413 with y 0. On the monitor it keeps 900 and sits at y (1080 - 900) / 2 = 90.
        const QRect frame = fitToScreen(c.available, c.wanted, c.at);
        EXPECT_EQ(frame, c.expected);
        // Whatever was asked, every result must lie wholly in the available area.
        EXPECT_TRUE(c.available.contains(frame));
    }
}

// screenFor returns the index of the screen that the frame overlaps most. A frame touching no
// screen gives 0, the index passed as the third argument here.
TEST(WindowPlacement, aRememberedFrameBelongsToTheScreenItCoversMost)
{
    const QList<QRect> screens{kLaptop, kMonitor};
    // Astride at x 1000, 366 of the 540 pixels lie on the laptop and 174 on the monitor, so the
    // laptop wins. At x 1200 it is 166 against 374.
    const struct
    {
        const char *name;
        QRect remembered;
        int expected;
    } cases[] = {
        {"on the monitor", QRect(1500, 100, 540, 900), 1},
        {"astride, mostly on the laptop", QRect(1000, 100, 540, 600), 0},
        {"astride, mostly on the monitor", QRect(1200, 100, 540, 600), 1},
        {"on a screen since unplugged: where the window is", QRect(5000, 100, 540, 900), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screenFor(screens, c.remembered, 0), c.expected);
    }
}

// readRememberedFrame gives nullopt for a missing file, for fewer than four numbers, for a zero
// width and for non-numbers. Text from windowFrameText reads back exactly, negative x included.
TEST(WindowPlacement, theRememberedFrameReadsBackFromThePreferencesFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    EXPECT_EQ(rv::readRememberedFrame(path), std::nullopt) << "no file yet";
    const struct
    {
        QString stored;
        std::optional<QRect> expected;
    } cases[] = {
        {rv::windowFrameText(QRect(-20, 30, 540, 700)), QRect(-20, 30, 540, 700)},
        {QStringLiteral("1,2,3"), std::nullopt},
        {QStringLiteral("1,2,0,700"), std::nullopt},
        {QStringLiteral("a,b,c,d"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        {
            rv::Preferences prefs(path);
            prefs.setString(QLatin1String(rv::kWindowFrameKey), c.stored);
        }
        EXPECT_EQ(rv::readRememberedFrame(path), c.expected);
    }
}

// The offscreen platform is given the laptop and the monitor by this test's CMake entry.
TEST(WindowPlacement, theRealWindowOpensWhollyOnItsScreenTitleBarIncluded)
{
    // The screens come from the offscreen platform as configured for this test, so their sizes are
    // the test's own.
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the offscreen desktop of two screens";
    const QRect laptop = screens[0]->availableGeometry();
    const QRect monitor = screens[1]->availableGeometry();
    // The offscreen laptop reports its full 768 pixels as available; the 40-pixel task bar exists
    // only in the table's kLaptop.
    ASSERT_EQ(laptop.height(), 768);

    const struct
    {
        const char *name;
        std::optional<QRect> remembered;
        QRect screen;
        std::optional<QSize> size;
    } cases[] = {
        {"first start", std::nullopt, laptop, std::nullopt},
        {"where it was on the laptop, too low for it", QRect(100, -66, 540, 900), laptop, std::nullopt},
        {"where it was on the monitor, as it was", QRect(monitor.x() + 200, 50, 540, 900), monitor, QSize(540, 900)},
        {"on a monitor since unplugged", QRect(9000, 50, 540, 900), laptop, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SizeFit is reset before each window, so the 540x900 start size does not depend on an
        // earlier case or test.
        rv::SizeFit::initialize(QSizeF(540, 900), 1.0);
        rv::MainWindow window(rv::DwLocalizations(false));
        // Placed before show(), so the frame checked after exposure is the fitted one.
        window.placeOnScreen(c.remembered);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(c.screen.contains(window.frameGeometry())) << window.frameGeometry().x() << ","
                                                                << window.frameGeometry().y();
        // The title bar's rectangle in global coordinates, because the screen rectangles are
        // global.
        const QRect titleBar(window.titleBar()->mapToGlobal(QPoint(0, 0)), window.titleBar()->size());
        EXPECT_TRUE(c.screen.contains(titleBar));
        EXPECT_LE(window.minimumHeight(), 768 - 40) << "fits a 768-pixel screen with a task bar";
        // Only a frame that fits as remembered must keep its size; the other cases only need to
        // lie on their screen.
        if (c.size)
            EXPECT_EQ(window.size(), *c.size);
    }
}
