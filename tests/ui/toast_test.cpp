#include "common/clock.h"
#include "support/wait.h"
#include "ui/shell/toast.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

using rv::MyToast;
using rv::ToastKind;
using rv::ToastPosition;

namespace {

class ToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(540, 900);
        host.setStyleSheet(QStringLiteral("background: #16191E"));
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QWidget host;
    MyToast toast{&host};
};

struct KindCase
{
    const char *name;
    std::function<void(MyToast &, const QString &)> show;
    ToastKind kind;
    int durationMs;
    QRgb colour;
    bool fades;
};

const KindCase kKinds[] = {
    {"info", [](MyToast &t, const QString &m) { t.infoToast(m); }, ToastKind::Info, 1200, qRgba(255, 255, 255, 153), true},
    {"success", [](MyToast &t, const QString &m) { t.successToast(m); }, ToastKind::Success, 800, qRgba(255, 255, 255, 179), true},
    {"warning", [](MyToast &t, const QString &m) { t.warningToast(m); }, ToastKind::Warning, 1200, 0xFFFFEE58, true},
    {"error", [](MyToast &t, const QString &m) { t.errorToast(m); }, ToastKind::Error, 1500, 0xFFEF5350, true},
    {"short", [](MyToast &t, const QString &m) { t.shortToast(m); }, ToastKind::Short, 200, 0xFFFFD740, false},
    {"lasting", [](MyToast &t, const QString &m) { t.lastingToast(m); }, ToastKind::Lasting, 5000, qRgba(255, 255, 255, 179), true},
};

TEST_F(ToastTest, eachKindShowsAtTheTopCentreForItsTimeThenGoes)
{
    for (const KindCase &c : kKinds) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("电机出错 ") + QString::fromLatin1(c.name);
        QElapsedTimer clock;
        clock.start();
        c.show(toast, text);

        ASSERT_TRUE(toast.isShowing());
        EXPECT_TRUE(toast.isVisible());
        EXPECT_EQ(toast.kind(), c.kind);
        EXPECT_EQ(toast.message(), text);
        EXPECT_EQ(toast.textColor().rgba(), c.colour);
        EXPECT_EQ(toast.durationMs(), c.durationMs);
        const QRect bubble = toast.bubbleGeometry();
        EXPECT_EQ(bubble.top(), 75);
        EXPECT_LE(std::abs(bubble.center().x() - host.width() / 2), 1);
        // Animated kinds fade in from nothing; the short one is there at once.
        EXPECT_EQ(toast.opacity(), c.fades ? 0.0 : 1.0);

        ASSERT_TRUE(rv::test::waitUntil([&] { return !toast.isShowing(); }, c.durationMs + 5000));
        EXPECT_GE(clock.elapsed(), c.durationMs);
        EXPECT_FALSE(toast.isVisible());
    }
}

TEST_F(ToastTest, animatedToastFadesInFullyAndOutBeforeItGoes)
{
    toast.errorToast(QStringLiteral("系统错误"));
    ASSERT_TRUE(rv::test::waitUntil([&] { return toast.opacity() == 1.0; }));
    ASSERT_TRUE(rv::test::waitUntil([&] { return toast.opacity() < 1.0; }));
    EXPECT_TRUE(toast.isShowing()); // fading out, still on screen
}

TEST_F(ToastTest, positionIsHonouredExceptByWarnings)
{
    const struct
    {
        const char *name;
        ToastKind kind;
        ToastPosition position;
        std::function<int(const QRect &)> expectedTop;
    } cases[] = {
        {"info in the centre", ToastKind::Info, ToastPosition::centre(), [](const QRect &b) { return (900 - b.height()) / 2; }},
        {"error near the bottom", ToastKind::Error, ToastPosition::bottom(40), [](const QRect &b) { return 900 - 40 - b.height(); }},
        {"success lower at the top", ToastKind::Success, ToastPosition::top(120), [](const QRect &) { return 120; }},
        {"warning asked for the centre", ToastKind::Warning, ToastPosition::centre(), [](const QRect &) { return 75; }},
        {"warning asked for the bottom", ToastKind::Warning, ToastPosition::bottom(10), [](const QRect &) { return 75; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toast.showToast(c.kind, QStringLiteral("速度模式"), c.position);
        const QRect bubble = toast.bubbleGeometry();
        EXPECT_EQ(bubble.top(), c.expectedTop(bubble));
        EXPECT_LE(std::abs(bubble.center().x() - host.width() / 2), 1);
    }
}

// The overlay on a clock of the test's own: time moves when the test says, and tick() stands
// for the overlay's timer.
class TimedToastTest : public ToastTest
{
protected:
    // Moves the clock by `ms` in frames, as the overlay's timer would wake it.
    void pass(int ms)
    {
        for (int left = ms; left > 0; left -= 16) {
            clock.advanceMs(std::min(left, 16));
            timed.tick();
        }
    }

    rv::ManualClock clock;
    MyToast timed{&host, clock};
};

TEST_F(TimedToastTest, newToastReplacesTheOldOneWithItsOwnFullTime)
{
    timed.infoToast(QStringLiteral("first"));
    pass(600);
    timed.errorToast(QStringLiteral("second"));
    EXPECT_EQ(timed.message(), QStringLiteral("second"));
    // The first toast's time must not cut the second one short.
    EXPECT_EQ(timed.remainingMs(), 1500);
    EXPECT_EQ(timed.opacity(), 0.0);
    pass(300);
    EXPECT_EQ(timed.opacity(), 1.0);
    pass(1199);
    EXPECT_TRUE(timed.isShowing());
    pass(1);
    EXPECT_FALSE(timed.isShowing());
    EXPECT_FALSE(timed.isVisible());
}

TEST_F(TimedToastTest, theSameToastAgainExtendsItInsteadOfRestartingItsFade)
{
    // A fault toast repeats with every status update, ten times a second.
    const QString text = QStringLiteral("电机出错: FOC频率过高");
    timed.errorToast(text);
    pass(300);
    ASSERT_EQ(timed.opacity(), 1.0);
    for (int round = 0; round < 20; ++round) {
        pass(100);
        timed.errorToast(text);
        EXPECT_EQ(timed.opacity(), 1.0) << round;
        EXPECT_EQ(timed.remainingMs(), 1500) << round;
    }
    // Caught while fading out: it comes back to full from where it was, and stays.
    pass(1300);
    const double fading = timed.opacity();
    ASSERT_GT(fading, 0.0);
    ASSERT_LT(fading, 1.0);
    timed.errorToast(text);
    EXPECT_DOUBLE_EQ(timed.opacity(), fading);
    pass(150);
    EXPECT_GT(timed.opacity(), fading);
    pass(150);
    EXPECT_EQ(timed.opacity(), 1.0);
    EXPECT_EQ(timed.remainingMs(), 1200);

    // Another kind with the same text is a new toast.
    timed.warningToast(text);
    EXPECT_EQ(timed.opacity(), 0.0);
}

TEST_F(TimedToastTest, aLinkToastIsNotHiddenByAnOrdinaryOneOfTheSameInstant)
{
    // The loss and the state change it causes are reported in the same millisecond.
    const QString lost = QStringLiteral("Connection lost!");
    const QString state = QStringLiteral("Motor state transition from RUN to STOP");
    timed.showLinkToast(ToastKind::Warning, lost);
    timed.infoToast(state);
    EXPECT_EQ(timed.message(), lost);
    EXPECT_EQ(timed.kind(), ToastKind::Warning);
    EXPECT_EQ(timed.rank(), MyToast::Rank::Link);
    pass(1000);
    timed.errorToast(QStringLiteral("Motor not connected!"), ToastPosition::centre());
    EXPECT_EQ(timed.message(), lost);
    EXPECT_EQ(timed.remainingMs(), 200) << "the link toast keeps its own time";

    // Once it is gone, ordinary toasts show again.
    pass(200);
    EXPECT_FALSE(timed.isShowing());
    timed.infoToast(state);
    EXPECT_EQ(timed.message(), state);
    EXPECT_EQ(timed.rank(), MyToast::Rank::Normal);

    // A link toast replaces an ordinary one, and a newer link toast the older.
    timed.showLinkToast(ToastKind::Success, QStringLiteral("Successfully connected!"));
    EXPECT_EQ(timed.message(), QStringLiteral("Successfully connected!"));
    timed.showLinkToast(ToastKind::Warning, lost);
    EXPECT_EQ(timed.message(), lost);
    EXPECT_EQ(timed.bubbleGeometry().top(), 75);
}

TEST_F(TimedToastTest, anAlarmStaysOverTheLinkToastsThatFollowIt)
{
    // STOP is answered by nobody 200 ms before the loss is detected: the technician must still
    // read that the motor may be running.
    const QString notSent = QStringLiteral("STOP not sent — the motor may still be running");
    timed.infoToast(QStringLiteral("Motor state transition from IDLE to RUN"));
    timed.showAlarmToast(notSent);
    EXPECT_EQ(timed.message(), notSent);
    EXPECT_EQ(timed.kind(), ToastKind::Error);
    pass(200);
    timed.showLinkToast(ToastKind::Warning, QStringLiteral("Connection lost!"));
    timed.infoToast(QStringLiteral("Motor state transition from RUN to STOP"));
    EXPECT_EQ(timed.message(), notSent);
    EXPECT_EQ(timed.rank(), MyToast::Rank::Alarm);

    // Once it is gone, the link toasts show again.
    pass(timed.remainingMs());
    timed.showLinkToast(ToastKind::Success, QStringLiteral("Successfully connected!"));
    EXPECT_EQ(timed.message(), QStringLiteral("Successfully connected!"));
}

TEST_F(ToastTest, bubbleIsPaintedDarkWithColouredTextAndLetsClicksThrough)
{
    auto *button = new QPushButton(QStringLiteral("under"), &host);
    button->setGeometry(0, 0, 540, 200);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);

    toast.errorToast(QStringLiteral("系统错误 SYSTEM ERROR"));
    ASSERT_TRUE(rv::test::waitUntil([&] { return toast.opacity() == 1.0; }));
    const QRect bubble = toast.bubbleGeometry();
    const QImage shot = host.grab().toImage();

    // Just inside the rounded corner: black at 87 % over whatever is below.
    const QColor corner = shot.pixelColor(bubble.topLeft() + QPoint(12, 4));
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 3 * 60) << corner.name().toStdString();
    bool redText = false;
    for (int y = bubble.top(); y <= bubble.bottom() && !redText; ++y)
        for (int x = bubble.left(); x <= bubble.right() && !redText; ++x) {
            const QColor p = shot.pixelColor(x, y);
            redText = p.red() > 180 && p.green() < 110 && p.blue() < 110;
        }
    EXPECT_TRUE(redText);

    // Sent to the window, so Qt itself picks the widget under the pointer.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, bubble.center());
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ToastTest, followsTheHostWhenItIsResized)
{
    toast.infoToast(QStringLiteral("居中"), ToastPosition::centre());
    host.resize(900, 540);
    rv::test::drainEvents();
    EXPECT_EQ(toast.geometry(), host.rect());
    const QRect bubble = toast.bubbleGeometry();
    EXPECT_LE(std::abs(bubble.center().x() - 450), 1);
    EXPECT_LE(std::abs(bubble.center().y() - 270), 1);
}

} // namespace
