// The motor-state indicator: pictures and labels by code, announced transitions, taps.
#include "ui/instruments/statusbutton.h"

#include "support/log_capture.h"
#include "ui/instruments/instrument_assets.h"
#include "support/recording_toasts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

namespace rv {
namespace {

// The codes run from 0 to 19, plus -1 and 1000 outside that range, which get the same UNKNOWN
// label and Fault picture as 19. Several codes share a label: 1, 2, 14, 15 and 17 are all CALIB.
// Code 5 has its own Chinese word but the English label START.
TEST(StatusButton, everyCodeHasItsLabelAndPicture)
{
    struct Case
    {
        int code;
        const char *zh;
        const char *en;
        StatusImage image;
    };
    const Case cases[] = {
        {0, "空闲", "IDLE", StatusImage::Idle},         {1, "校准", "CALIB", StatusImage::Calibration},
        {2, "校准", "CALIB", StatusImage::Calibration}, {3, "启动", "START", StatusImage::Start},
        {4, "启动", "START", StatusImage::Start},       {5, "开启", "START", StatusImage::Start},
        {6, "运行", "RUN", StatusImage::Running},       {7, "停止", "STOP", StatusImage::Stop},
        {8, "停止", "STOP", StatusImage::Stop},         {9, "停止", "STOP", StatusImage::Stop},
        {10, "异常", "FAULT", StatusImage::Fault},      {11, "异常", "FAULT", StatusImage::Fault},
        {12, "等待", "WAIT", StatusImage::Idle},        {13, "充电", "CHARGE", StatusImage::Start},
        {14, "校准", "CALIB", StatusImage::Calibration}, {15, "校准", "CALIB", StatusImage::Calibration},
        {16, "充电", "CHARGE", StatusImage::Start},     {17, "校准", "CALIB", StatusImage::Calibration},
        {18, "清除", "CLEAR", StatusImage::Idle},       {19, "未知", "UNKNOWN", StatusImage::Fault},
        {-1, "未知", "UNKNOWN", StatusImage::Fault},    {1000, "未知", "UNKNOWN", StatusImage::Fault},
    };
    // Both buttons get the same codes, so only the language differs between them; the picture is
    // compared on the English one only.
    StatusButton zh(UiContext(true), nullptr, 75);
    StatusButton en(UiContext(false), nullptr, 75);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        zh.updateStatus(c.code);
        en.updateStatus(c.code);
        EXPECT_EQ(zh.label(), QString::fromUtf8(c.zh));
        EXPECT_EQ(en.label(), QString::fromUtf8(c.en));
        EXPECT_EQ(en.image(), c.image);
        // Each picture's path must load as a non-null 16×16 pixmap.
        EXPECT_FALSE(instrumentPixmap(statusImagePath(c.image), QSize(16, 16), 1).isNull());
    }
}

TEST(StatusButton, aChangeIsAnnouncedByToastAndLogThenShown)
{
    struct Case
    {
        bool chinese;
        int from, to;
        const char *text;
    };
    // The message names both states by their labels in the button's language. For example, 8 to 0
    // reads STOP to IDLE, and 10 to 19 uses the UNKNOWN label.
    const Case cases[] = {
        {true, 6, 7, "电机状态从运行转到停止"},
        {false, 6, 7, "Motor state transition from RUN to STOP"},
        {false, 8, 0, "Motor state transition from STOP to IDLE"},
        {false, 10, 19, "Motor state transition from FAULT to UNKNOWN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        test::RecordingToasts toasts;
        StatusButton button(UiContext(c.chinese), &toasts, 75);
        button.updateStatus(c.from);
        // The update to the from state may itself toast, so clearing here leaves only the
        // transition under test.
        toasts.toasts.clear();
        // The capture starts after the first update, so it holds only the transition's one line,
        // prefixed with "I:".
        test::LogCapture log;
        button.updateStatus(c.to);
        EXPECT_EQ(button.motorState(), c.to);
        ASSERT_EQ(toasts.toasts.size(), 1u);
        EXPECT_EQ(toasts.toasts[0].kind, ToastKind::Info);
        EXPECT_EQ(toasts.toasts[0].message, QString::fromUtf8(c.text));
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("I:") + QString::fromUtf8(c.text)});
    }
}

TEST(StatusButton, theSameStateAgainSaysNothing)
{
    test::RecordingToasts toasts;
    StatusButton button(UiContext(false), &toasts, 75);
    // Updating to kInitialState is not a change. The following 0 toasts and logs once, and the
    // repeated 0 adds nothing.
    EXPECT_EQ(button.motorState(), StatusButton::kInitialState);
    test::LogCapture log;
    button.updateStatus(StatusButton::kInitialState);
    button.updateStatus(0);
    button.updateStatus(0);
    EXPECT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(StatusButton, withoutALiveLinkItSaysSoAndKeepsStateChangesQuiet)
{
    struct Case
    {
        LinkState link;
        bool chinese;
        const char *label;
    };
    const Case cases[] = {
        {LinkState::NoLink, true, "未连接"},
        {LinkState::NoLink, false, "NO LINK"},
        {LinkState::Connecting, true, "连接中"},
        {LinkState::Connecting, false, "CONNECTING"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        test::RecordingToasts toasts;
        StatusButton button(UiContext(c.chinese), &toasts, 75);
        // RUN (6) is set while the link is live, and its toast is cleared, so any later toast
        // comes from what follows.
        button.updateStatus(6);
        toasts.toasts.clear();
        test::LogCapture log;

        // Losing the link replaces the state's label and picture with the link state's, in the
        // button's language.
        button.setLinkState(c.link);
        EXPECT_EQ(button.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(button.image(), StatusImage::NoLink);
        // The loss stops the motor in the model's eyes; the indicator does not claim it knows.
        button.updateStatus(7);
        // While the link is down, the link label stays and nothing is announced, but the state 7
        // is still kept.
        EXPECT_EQ(button.label(), QString::fromUtf8(c.label));
        EXPECT_TRUE(toasts.toasts.empty());
        EXPECT_TRUE(log.lines().isEmpty());

        // Live again: the first state is announced from the one kept meanwhile.
        button.setLinkState(LinkState::Live);
        // The state kept meanwhile was 7 (STOP), so the move to 0 is announced as STOP to IDLE,
        // not from RUN.
        button.updateStatus(0);
        ASSERT_EQ(toasts.toasts.size(), 1u);
        EXPECT_EQ(toasts.toasts[0].message, c.chinese ? QStringLiteral("电机状态从停止转到空闲")
                                                      : QStringLiteral("Motor state transition from STOP to IDLE"));
        EXPECT_EQ(button.image(), StatusImage::Idle);
    }
    EXPECT_FALSE(instrumentPixmap(statusImagePath(StatusImage::NoLink), QSize(16, 16), 1).isNull());
}

TEST(StatusButton, drawsThePictureWithTheLabelAcrossItsUpperMiddle)
{
    // At size 75 the picture fills the square. The label band starts at 1.7/5 of the height, 25.5
    // px, and runs the full width.
    const StatusButtonGeometry g = statusButtonGeometry(75);
    EXPECT_EQ(g.image, QRectF(0, 0, 75, 75));
    EXPECT_DOUBLE_EQ(g.label.top(), 75 * 1.7 / 5);
    EXPECT_DOUBLE_EQ(g.label.width(), 75);

    StatusButton button(UiContext(false), nullptr, 75);
    button.updateStatus(10);
    const QImage image = button.grab().toImage();
    // grab renders at the device pixel ratio, so a ratio of 2 gives a 150 by 150 image.
    ASSERT_EQ(image.size(), QSize(75, 75) * button.devicePixelRatioF());
    // The fault picture's ring is red; its corners stay transparent.
    const QColor ring = image.pixelColor(image.width() / 2, 2);
    EXPECT_GT(ring.red(), 180);
    EXPECT_LT(ring.green(), 120);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // Some label pixels are near white in the label's band.
    int light = 0;
    // Rows from the band's top to its bottom, truncated to whole pixels, are scanned across the
    // full width. Each pixel with lightness above 150 is counted.
    for (int y = static_cast<int>(g.label.top()); y < static_cast<int>(g.label.bottom()); ++y)
        for (int x = 0; x < image.width(); ++x)
            light += image.pixelColor(x, y).lightness() > 150;
    EXPECT_GT(light, 10);
}

TEST(StatusButton, aTapReachesTheOwner)
{
    StatusButton button(UiContext(false), nullptr, 75);
    int taps = 0;
    button.setOnTap([&] { ++taps; });
    int signalled = 0;
    QObject::connect(&button, &StatusButton::tapped, [&] { ++signalled; });
    button.show();
    // Only the left click counts: after one left and one right click, the setOnTap callback and
    // the tapped signal have each fired once.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(signalled, 1);
}

} // namespace
} // namespace rv
