/*
 * Tests the frameless main window under the offscreen platform. Each test builds a fresh
 * MainWindow through the fixture's open(), then checks its size and title, layout, painted
 * colours, window buttons, title-bar dragging, toast overlay and file drops. Colours are checked
 * by grabbing the window or a button into an image and sampling single pixels, so the expected
 * values are exact RGB. Hover changes are awaited with waitUntil after each synthetic mouse move.
 * Presses, the close click, drags and drops are sent straight to the widget and checked at once.
 */
#include "support/wait.h"
#include "ui/shell/main_window.h"
#include "ui/shell/size_fit.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/toast.h"
#include "ui/shell/window_buttons.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <memory>

using rv::MainWindow;
using rv::WindowButton;

namespace {

// Holds one window per test. Calling open() again replaces it, so in the language loop each case
// destroys the window of the case before.
class WindowTest : public ::testing::Test
{
protected:
    // Initialises the size fitting before the window is constructed, with a 540 by 900 base at
    // scale 1.0. That is the exact start size the first test expects.
    void open(bool chinese)
    {
        rv::SizeFit::initialize(QSizeF(540, 900), 1.0);
        window = std::make_unique<MainWindow>(rv::DwLocalizations(chinese));
        // The offscreen screen is smaller than the window; centred, the title bar would be off
        // screen, where no mouse can reach it. The centring test moves it itself.
        window->move(0, 0);
        window->show();
        // A failed ASSERT here returns only from open(), not from the calling test. The failure is
        // still recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    rv::TitleBar *titleBar() const { return window->titleBar(); }

    std::unique_ptr<MainWindow> window;
};

// Runs once per language. The window title stays the same string in both, while the title label
// shows the localised text. Centring is checked on the frame geometry against the available
// geometry, within one pixel in total.
TEST_F(WindowTest, framelessFixedStartSizeCentredWithTheChineseTitleInBothLanguages)
{
    const struct
    {
        bool chinese;
        const char *shownTitle;
    } cases[] = {{false, "Rotavisor"}, {true, "旋镜"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shownTitle);
        open(c.chinese);
        EXPECT_EQ(window->size(), QSize(540, 900));
        EXPECT_EQ(window->minimumSize(), QSize(540, 640)) << "low enough for a 768-pixel screen";
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("旋镜"));
        EXPECT_EQ(titleBar()->titleLabel()->text(), QString::fromUtf8(c.shownTitle));
        window->centreOnScreen();
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
    }
}

// The title bar must start at the origin and span the window, with the home area beginning right
// below it. The pixel samples at mid-width, one in the middle and one two rows above the bottom
// edge, show the home background reaches the foot of the window.
TEST_F(WindowTest, titleBarSitsOnTopOfTheDarkHomeBackgroundWithOurIcon)
{
    open(false);
    EXPECT_EQ(titleBar()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(titleBar()->width(), window->width());
    EXPECT_EQ(window->homeArea()->geometry().top(), titleBar()->height());

    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(270, 500), MainWindow::kHomeBackground);
    EXPECT_EQ(shot.pixelColor(270, window->height() - 2), MainWindow::kHomeBackground);

    // The icon comes from the SVG in the resources: it must have rendered, in our blue.
    const QImage icon = titleBar()->iconLabel()->pixmap().toImage();
    ASSERT_FALSE(icon.isNull());
    // Counts nearly opaque pixels that are strongly blue with little red. More than 10 such pixels
    // means the icon really rendered, not just a transparent pixmap.
    int blue = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor p = icon.pixelColor(x, y);
            // The comparison yields a bool, which adds 0 or 1.
            blue += p.alpha() > 200 && p.blue() > 200 && p.red() < 120;
        }
    EXPECT_GT(blue, 10);
}

// Close has exact hover and pressed colours. An invalid QColor for minimise means only "not
// reddish" is checked: red minus blue under 20. A neutral lightening with red equal to blue gives
// 0 and passes, while close's hover red gives 0xD3 − 0x2F = 164 and would fail.
TEST_F(WindowTest, closeButtonTurnsRedOnHoverAndDarkRedWhilePressed)
{
    open(false);
    auto *buttons = titleBar()->windowButtons();
    const struct
    {
        const char *name;
        WindowButton *button;
        QColor hovered;
        QColor pressed;
    } cases[] = {
        {"close", buttons->closeButton(), QColor(0xD3, 0x2F, 0x2F), QColor(0xB7, 0x1C, 0x1C)},
        // The others only lighten the title bar a little; they must never look like close.
        {"minimise", buttons->minimizeButton(), QColor(), QColor()},
    };
    // Sampled once from the close button and used as the idle reference for both buttons, so
    // minimise must paint the same idle colour at that corner.
    const QColor idle = window->grab().toImage().pixelColor(buttons->closeButton()->mapTo(window.get(), QPoint(3, 3)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint corner(3, 3); // clear of the glyph
        auto paintedAt = [&] { return c.button->grab().toImage().pixelColor(corner); };
        EXPECT_EQ(window->grab().toImage().pixelColor(c.button->mapTo(window.get(), corner)), idle);

        // The point (20, 15) lies inside the button and is used for both hover and press. The
        // colour is still read at the corner, away from the glyph.
        QTest::mouseMove(window->windowHandle(), c.button->mapTo(window.get(), QPoint(20, 15)));
        ASSERT_TRUE(rv::test::waitUntil([&] { return c.button->isHovered(); }));
        if (c.hovered.isValid())
            EXPECT_EQ(paintedAt(), c.hovered);
        else
            EXPECT_LT(paintedAt().red() - paintedAt().blue(), 20);

        // The press goes straight to the button widget and its colour is read at once, with no
        // wait, unlike hover.
        QTest::mousePress(c.button, Qt::LeftButton, {}, QPoint(20, 15));
        if (c.pressed.isValid())
            EXPECT_EQ(paintedAt(), c.pressed);
        else
            EXPECT_LT(paintedAt().red() - paintedAt().blue(), 20);
        // Release outside so nothing is triggered; then leave.
        QTest::mouseRelease(c.button, Qt::LeftButton, {}, QPoint(-50, 15));
        // The point (270, 500) is in the home area, off the title bar, so both buttons lose hover.
        QTest::mouseMove(window->windowHandle(), QPoint(270, 500));
        ASSERT_TRUE(rv::test::waitUntil([&] { return !c.button->isHovered(); }));
        EXPECT_EQ(window->grab().toImage().pixelColor(c.button->mapTo(window.get(), corner)), idle);
    }
    // Neither release landed on a button, so close was never triggered.
    EXPECT_TRUE(window->isVisible());
}

// Each maximise click toggles the state, and the glyph follows it. The close click is checked with
// no wait, so the window must be hidden by the time mouseClick returns.
TEST_F(WindowTest, buttonsMaximiseRestoreAndClose)
{
    open(false);
    auto *buttons = titleBar()->windowButtons();
    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    ASSERT_TRUE(rv::test::waitUntil([&] { return window->isMaximized(); }));
    EXPECT_EQ(buttons->maximizeButton()->glyph(), WindowButton::Glyph::Restore);

    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    ASSERT_TRUE(rv::test::waitUntil([&] { return !window->isMaximized(); }));
    EXPECT_EQ(buttons->maximizeButton()->glyph(), WindowButton::Glyph::Maximise);

    QTest::mouseClick(buttons->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

// Events go straight to the DragArea. Each move is placed relative to the press point, not to the
// previous move. The second move to (−15, 5) must land at start + (−15, 5), not at the summed (15,
// 45). A move after release must change nothing.
TEST_F(WindowTest, draggingTheTitleBarMovesTheWindow)
{
    open(false);
    rv::DragArea *drag = titleBar()->dragArea();
    const QPoint start = window->pos();
    const QPointF local(10, 10);
    const QPointF global = drag->mapToGlobal(local);
    // The event's button is always LeftButton. The buttons argument carries the held state, which
    // is NoButton on release and after it.
    auto send = [&](QEvent::Type type, QPointF globalPos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, drag->mapFromGlobal(globalPos), globalPos, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(drag, &e);
    };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton);
    // Offscreen there is no window manager to hand the move to, so we move it ourselves.
    ASSERT_TRUE(drag->isManualDragging());
    send(QEvent::MouseMove, global + QPointF(30, 40), Qt::LeftButton);
    EXPECT_EQ(window->pos(), start + QPoint(30, 40));
    send(QEvent::MouseMove, global + QPointF(-15, 5), Qt::LeftButton);
    EXPECT_EQ(window->pos(), start + QPoint(-15, 5));
    send(QEvent::MouseButtonRelease, global + QPointF(-15, 5), Qt::NoButton);
    EXPECT_FALSE(drag->isManualDragging());
    send(QEvent::MouseMove, global + QPointF(100, 100), Qt::NoButton);
    EXPECT_EQ(window->pos(), start + QPoint(-15, 5));
}

// After one warning the toast's geometry must equal the whole window rect.
TEST_F(WindowTest, toastOverlayCoversTheWholeWindowAboveEverything)
{
    open(false);
    window->toast()->warningToast(QStringLiteral("电机出错"));
    EXPECT_EQ(window->toast()->geometry(), window->rect());
    // Topmost child: painted last, over the title bar and the home page.
    EXPECT_EQ(window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).last(), window->toast());
}

// Only a local file is accepted. With a link first and then a local file, the local file is the
// one handed on. The drop is sent for refused cases too, so the final list also proves those emit
// nothing.
TEST_F(WindowTest, aLocalFileDroppedAnywhereOnTheWindowIsHandedOnAndOthersAreRefused)
{
    open(false);
    QStringList dropped;
    QObject::connect(window.get(), &MainWindow::fileDropped, [&](const QString &path) { dropped << path; });
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/log2026-12-17T10:00:00.000.csv"));
    const QUrl remote(QStringLiteral("https://example.com/log.csv"));
    struct Case
    {
        const char *what;
        QList<QUrl> urls;
        bool accepted;
    };
    const Case cases[] = {
        {"a local file", {local}, true},
        {"a link, then a local file: the file", {remote, local}, true},
        {"only a link", {remote}, false},
        {"no file at all", {}, false},
    };
    // Over the home area, which takes no drops itself: the window does.
    const QPoint at = window->homeArea()->geometry().center();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        if (c.urls.isEmpty())
            data.setText(QStringLiteral("words"));
        else
            data.setUrls(c.urls);
        // The enter and drop events point at this iteration's stack-held mime data, which outlives
        // both.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop);
    }
    // Two entries, one for each accepted case.
    EXPECT_EQ(dropped, (QStringList{local.toLocalFile(), local.toLocalFile()}));
}

} // namespace
