// The live pipeline without widgets or a link: runtime records and data-log packets from tables,
// everything the page would show read back from a recording sink.
#include "live/live_pipeline.h"
#include "live/live_test_support.h"

#include "common/clock.h"
#include "common/platform_services.h"
#include "common/preferences.h"
#include "logging/datalogger.h"
#include "motor/conversions.h"
#include "motor/motor_state.h"
#include "motor/runtime_registers.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>

namespace rv::test {
namespace {

constexpr double kPi = std::numbers::pi;
// Stands for a non-finite float arriving over USB; every helper below must reject it rather than
// pass it on.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A runtime record as a table: register id (motor bits clear) to value.
struct Record
{
    // Keyed by register id. A register absent from the map reads as nullopt, which is how these
    // tests model a record lacking that register.
    std::map<int, Number> regs;
    // True models the USB link, where values arrive as already scaled reals. False models the
    // serial link, where for example BusVoltage arrives in tenths of a volt (240 shows as 24.0V).
    bool usb = false;

    RuntimeInput input() const
    {
        RuntimeInput in;
        // The lambda captures this, so the Record must outlive every call through the returned
        // input. Each use here stays within the same statement or while the Record is still in
        // scope.
        in.reg = [this](int id) -> std::optional<Number> {
            const auto it = regs.find(id);
            if (it == regs.end())
                return std::nullopt;
            return it->second;
        };
        in.usbMode = usb;
        // Gear ratio 6 times torque constant 0.1 gives the factor 0.6 behind the torque gauges: an
        // IqRef of 2 shows as 1.2.
        in.gearRatio = 6;
        in.torqueConstant = 0.1;
        return in;
    }
};

// Short builders for integer and real Numbers that keep the case tables readable.
Number i(std::int64_t v) { return Number::integer(v); }
Number r(double v) { return Number::real(v); }

// The fixture uses Chinese texts, so every toast text compared through it is the localised one.
class PipelineTest : public ::testing::Test
{
protected:
    // A link is up and live unless a test says otherwise.
    PipelineTest() : pipeline(values, sink, nullptr, DwLocalizations(true)) { values.link = LinkState::Live; }

    LiveValues values;
    RecordingSink sink;
    // Declared after values and sink so both are constructed before the pipeline that holds
    // references to them.
    LivePipeline pipeline;
};

// ---------------------------------------------------------------------------------------------
// Pure helpers

TEST(LivePipelineHelpers, faultWordIsUnsignedAndHalvedOnlyOverTheSerialLink)
{
    // Over the serial link the word comes out as one 16-bit half: 0x00400000 gives 0x40 and
    // 0x0000FFFF gives 0xFFFF. Over USB all 32 bits are kept, and a real counts only when it is
    // whole and in range. NaN, infinity and 0x100000000 give nullopt.
    struct Case
    {
        Number value;
        bool usb;
        std::optional<std::uint32_t> word;
    };
    const Case cases[] = {
        {i(0), false, 0u},
        {i(0x00010000), false, 1u},
        {i(0x0000FFFF), false, 0xFFFFu},
        {i(0x00400000), false, 0x40u},
        // Bit 31 set arrives as a negative 32-bit value: still a fault, never "back to normal".
        {i(-2147483648LL), false, 0x8000u},
        {i(-1), false, 0xFFFFu},
        {i(0x80000000LL), true, 0x80000000u},
        {r(2147483648.0), true, 0x80000000u},
        {r(64.0), true, 64u},
        {r(kNaN), true, std::nullopt},
        {r(std::numeric_limits<double>::infinity()), false, std::nullopt},
        {i(0x100000000LL), true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LivePipeline::faultWord(c.value, c.usb), c.word) << c.value.toText().toStdString() << " usb " << c.usb;
}

TEST(LivePipelineHelpers, powerRatioStaysWithinZeroAndOneAndSkipsWhatCannotBeComputed)
{
    // The ratio is power / (voltage × current), clamped to [0, 1]: 576 / (48 × 24) = 0.5, 5000
    // clamps to 1, and a braking −120 clamps to 0. Zero voltage or a NaN power gives nullopt
    // instead of a quotient.
    struct Case
    {
        double power, voltage, current;
        std::optional<double> ratio;
    };
    const Case cases[] = {
        {576, 48, 24, 0.5},
        {0, 48, 24, 0.0},
        {5000, 48, 24, 1.0},   // beyond the nominal power: a full wave
        {-120, 48, 24, 0.0},   // braking gives negative power
        {100, 0, 24, std::nullopt},
        {0, 0, 24, std::nullopt},
        {kNaN, 48, 24, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = LivePipeline::powerRatio(c.power, c.voltage, c.current);
        // has_value is compared first so the dereference below runs only when both sides hold a
        // ratio.
        ASSERT_EQ(got.has_value(), c.ratio.has_value()) << c.power << " " << c.voltage;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.ratio) << c.power << " " << c.voltage;
        }
    }
}

TEST(LivePipelineHelpers, positionsAreNonNegativeRemainders)
{
    // The degrees the gauges show are the angle helper's (tests/common/angles_test.cpp).
    struct Case
    {
        double rad, wrapped;
    };
    // Wrapping takes a non-negative remainder modulo 2π: −π/2 becomes 1.5π, and −4π − 1 becomes 2π
    // − 1.
    const Case cases[] = {
        {0, 0},
        {kPi, kPi},
        {-kPi / 2, 1.5 * kPi},
        {2 * kPi + 1, 1},
        {-4 * kPi - 1, 2 * kPi - 1},
        {-1e-18, 0}, // a tiny negative angle must not come out as 2π
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(LivePipeline::wrapRadians(c.rad), c.wrapped, 1e-9) << c.rad;
        // The bound is strict: −1e-18 plus 2π would round to 2π, which the helper must map to 0
        // instead.
        EXPECT_LT(LivePipeline::wrapRadians(c.rad), 2 * kPi);
    }
}

// Reals are truncated toward zero, so −12.7 gives −12. NaN, infinities and values beyond int, such
// as 1e12 or 2^40, give nullopt.
TEST(LivePipelineHelpers, integersFromTheLinkAreCheckedBeforeAnyConversion)
{
    EXPECT_EQ(LivePipeline::toIntChecked(i(6)), 6);
    EXPECT_EQ(LivePipeline::toIntChecked(r(6.0)), 6);
    EXPECT_EQ(LivePipeline::toIntChecked(r(-12.7)), -12);
    EXPECT_EQ(LivePipeline::toIntChecked(r(kNaN)), std::nullopt);
    EXPECT_EQ(LivePipeline::toIntChecked(r(1e12)), std::nullopt);
    EXPECT_EQ(LivePipeline::toIntChecked(r(-std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(LivePipeline::toIntChecked(i(1LL << 40)), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Runtime status: state and faults

TEST_F(PipelineTest, faultsForceTheFaultStateAndRepeatTheirToastOnEveryUpdate)
{
    // Each record is fed twice to a fresh pipeline, so an error toast must appear on every update,
    // two in all. A fault turns state 6 into the shown state 10, and running holds only while 6 is
    // shown.
    struct Case
    {
        const char *name;
        Record record;
        int shown;
        QString toast; // the error toast, empty for none
    };
    // A nonzero SystemErrors takes over the toast even when Faults is set too. Without a
    // SystemErrors register the Faults word is not acted on: state 3 stays shown and no toast is
    // raised.
    const Case cases[] = {
        {"aspep high half", {{{reg::State, i(6)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(0x00010000)}}}, 10,
         QStringLiteral("电机出错: FOC频率过高")},
        {"aspep low half, no single bit", {{{reg::State, i(6)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(0xFFFF)}}}, 10,
         QStringLiteral("电机出错: 未知错误")},
        {"aspep bit 31", {{{reg::State, i(6)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(-2147483648LL)}}}, 10,
         QStringLiteral("电机出错: 未知错误")},
        {"system error wins", {{{reg::State, i(6)}, {reg::SystemErrors, i(1)}, {reg::Faults, i(0x10000)}}}, 10,
         QStringLiteral("系统错误: ") + DwLocalizations(true).toLocal(fault2String(i(1), 0, false))},
        {"no fault", {{{reg::State, i(6)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(0)}}}, 6, QString()},
        {"no system error register", {{{reg::State, i(3)}, {reg::Faults, i(0x10000)}}}, 3, QString()},
    };
    for (const Case &c : cases) {
        LiveValues fresh;
        RecordingSink s;
        LivePipeline p(fresh, s, nullptr, DwLocalizations(true));
        p.onRuntimeStatus(c.record.input());
        p.onRuntimeStatus(c.record.input());
        EXPECT_EQ(fresh.shownState, c.shown) << c.name;
        int errors = 0;
        for (const auto &t : s.toasts)
            if (t.kind == MotorToastKind::Error) {
                ++errors;
                EXPECT_EQ(t.text, c.toast) << c.name;
            }
        EXPECT_EQ(errors, c.toast.isEmpty() ? 0 : 2) << c.name;
        EXPECT_EQ(fresh.running, c.shown == 6) << c.name;
    }
}

TEST_F(PipelineTest, aClearedFaultSaysBackToNormalOnceAndShowsTheStateAgain)
{
    // One faulted record followed by two cleared ones must raise the back-to-normal success toast
    // once, not on each cleared update.
    Record faulted{{{reg::State, i(10)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(0x10000)}}};
    Record cleared{{{reg::State, i(0)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(0)}}};
    pipeline.onRuntimeStatus(faulted.input());
    pipeline.onRuntimeStatus(cleared.input());
    pipeline.onRuntimeStatus(cleared.input());
    int normal = 0;
    for (const auto &t : sink.toasts)
        normal += t.kind == MotorToastKind::Success && t.text == QStringLiteral("电机恢复正常");
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(values.shownState, 0);
    EXPECT_EQ(sink.states.back(), 0);
}

TEST_F(PipelineTest, aStateThatIsNoIntegerIsSkipped)
{
    // usb is true so the real values reach the integer check. NaN, 1e12 and −infinity are all
    // skipped, leaving only the state pushed by the first record.
    Record first{{{reg::State, i(0)}}, true};
    pipeline.onRuntimeStatus(first.input());
    for (double bad : {kNaN, 1e12, -std::numeric_limits<double>::infinity()}) {
        Record record{{{reg::State, r(bad)}}, true};
        pipeline.onRuntimeStatus(record.input());
    }
    EXPECT_EQ(sink.states, std::vector<int>{0});
    EXPECT_EQ(values.shownState, 0);
}

// ---------------------------------------------------------------------------------------------
// The link: no link, connecting, live; stale values after a loss

TEST(LivePipelineLink, theLinkStateAndStaleValuesFollowConnectionUpdatesAndLoss)
{
    // A loss is the motor's runtime update on a link that is down: its registers hold nothing of
    // the motor's (here a USB voltage the next link would divide by ten).
    Record running{{{reg::State, i(6)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(0)}, {reg::BusVoltage, r(23.98)},
                    {reg::Speed, r(300)}},
                   true};
    // Lacks SystemErrors and Faults, and its link is marked down below. The pipeline must report
    // the loss without pushing this record's voltage or speed.
    Record lost{{{reg::State, i(7)}, {reg::BusVoltage, r(23.98)}, {reg::Speed, r(0)}}};
    RuntimeInput down = lost.input();
    down.linkUp = false;
    // A serial voltage in tenths: 240 shows as 24.0V, the same text the USB 23.98 gave. It is also
    // what lastBusVoltage holds at the end.
    Record idle{{{reg::State, i(0)}, {reg::SystemErrors, i(0)}, {reg::Faults, i(0)}, {reg::BusVoltage, i(240)}}};

    struct Step
    {
        const char *what;
        std::function<void(LivePipeline &)> run;
        QStringList calls; // everything the page is told, in order
        LinkState link;
        bool running;
    };
    // Each step resets the sink first, so calls lists exactly what that step told the page, in
    // order. No step may raise a toast or chart anything.
    const std::vector<Step> steps = {
        {"a motor answers the handshake", [](LivePipeline &p) { p.onLinkConnected(); },
         {QStringLiteral("link Connecting")}, LinkState::Connecting, false},
        {"its first reading makes the values live",
         [&](LivePipeline &p) { p.onRuntimeStatus(running.input()); },
         {QStringLiteral("link Live"), QStringLiteral("stale 0"), QStringLiteral("status 6"), QStringLiteral("running 1"),
          QStringLiteral("voltage 24.0V"), QStringLiteral("speedMeas 300")},
         LinkState::Live, true},
        {"the loss: no link, stale, stopped, and every value left as it was",
         [&](LivePipeline &p) { p.onRuntimeStatus(down); },
         {QStringLiteral("link NoLink"), QStringLiteral("stale 1"), QStringLiteral("status 7")}, LinkState::NoLink,
         false},
        {"told again, nothing new", [&](LivePipeline &p) { p.onRuntimeStatus(down); }, {}, LinkState::NoLink, false},
        {"a new link connects: still stale", [](LivePipeline &p) { p.onLinkConnected(); },
         {QStringLiteral("link Connecting")}, LinkState::Connecting, false},
        {"its first reading: live, and the gauges leave the look they kept through the loss",
         [&](LivePipeline &p) { p.onRuntimeStatus(idle.input()); },
         {QStringLiteral("link Live"), QStringLiteral("stale 0"), QStringLiteral("status 0"), QStringLiteral("running 0"),
          QStringLiteral("voltage 24.0V")},
         LinkState::Live, false},
    };
    LiveValues values;
    EXPECT_EQ(values.link, LinkState::NoLink) << "no link before a motor answers";
    RecordingSink sink;
    LivePipeline pipeline(values, sink, nullptr, DwLocalizations(false));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        sink.reset();
        step.run(pipeline);
        EXPECT_EQ(sink.calls, step.calls) << sink.calls.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(values.link, step.link);
        EXPECT_EQ(values.running, step.running);
        EXPECT_TRUE(sink.toasts.empty());
        EXPECT_TRUE(sink.appends.empty());
    }
    EXPECT_DOUBLE_EQ(values.lastBusVoltage, 24.0);
}

// A down link must leave the charts, the sample counter (kept at 5) and the speed gauges
// untouched, even though the record carries chart registers.
TEST(LivePipelineLink, nothingIsChartedOrCountedWhileTheLinkIsDown)
{
    Record usb{{{reg::IA, r(1)}, {reg::IB, r(2)}, {reg::IC, r(-3)}, {reg::Speed, r(8)}, {reg::SpeedRef, r(9)}}, true};
    RuntimeInput down = usb.input();
    down.linkUp = false;
    LiveValues values;
    RecordingSink sink;
    LivePipeline pipeline(values, sink, nullptr, DwLocalizations(true));
    values.sampleIndex = 5;
    pipeline.onRuntimeStatus(down);
    EXPECT_TRUE(sink.appends.empty());
    EXPECT_EQ(values.sampleIndex, 5);
    EXPECT_TRUE(sink.callsStarting(QStringLiteral("speed")).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Runtime status: gauges

TEST_F(PipelineTest, gaugesArePushedOnlyWhenAValueMovedByMoreThanTheEpsilon)
{
    // Serial BusVoltage 245 shows as 24.5V, and Position −π/2 shows as 270 degrees. The torque
    // gauges are IqRef 2 × 0.6 = 1.2 and Iq 1 × 0.6 = 0.6.
    Record record{{{reg::BusVoltage, i(245)},
                   {reg::SpeedRef, r(100)},
                   {reg::Speed, r(99.5)},
                   {reg::Power, r(576)},
                   {reg::Position, r(-kPi / 2)},
                   {reg::IqRef, r(2)},
                   {reg::Iq, r(1)}}};
    pipeline.onRuntimeStatus(record.input());
    EXPECT_EQ(sink.calls,
              (QStringList{QStringLiteral("voltage 24.5V"), QStringLiteral("speedRef 100"), QStringLiteral("speedMeas 99.5"),
                           QStringLiteral("power 576W"), QStringLiteral("ratio 0.5"), QStringLiteral("posMeas 270"),
                           QStringLiteral("torqueRef 1.2"), QStringLiteral("torqueMeas 0.6")}));
    sink.reset();
    // The tiny change is stored as the last value but not pushed, so later comparisons start from
    // 99.5 + 1e-9.
    record.regs[reg::Speed] = r(99.5 + 1e-9); // below the epsilon: no push, but remembered
    pipeline.onRuntimeStatus(record.input());
    EXPECT_TRUE(sink.calls.isEmpty()) << sink.calls.join(QLatin1Char('|')).toStdString();
    EXPECT_DOUBLE_EQ(values.lastSpeedMeas, 99.5 + 1e-9);

    // A non-finite USB float never reaches a gauge nor replaces the last good value.
    Record usb{{{reg::Speed, r(kNaN)}, {reg::BusVoltage, r(24.0)}}, true};
    sink.reset();
    // The NaN speed is dropped. The USB voltage 24.0 is pushed undivided because it differs from
    // the 24.5 already shown.
    pipeline.onRuntimeStatus(usb.input());
    EXPECT_EQ(sink.calls, QStringList{QStringLiteral("voltage 24.0V")});
    EXPECT_DOUBLE_EQ(values.lastSpeedMeas, 99.5 + 1e-9);
}

TEST_F(PipelineTest, temperaturesBySerialWordOrUsbRegistersAndNonFiniteSkipped)
{
    struct Case
    {
        Record record;
        int motor, driver;
    };
    // The serial word holds the motor temperature, signed, in its high byte and the driver's in
    // its low byte. 0x1E19 gives 30 and 25; −0x0119, which is 0xFEE7 in 16 bits, gives −2 and
    // 0xE7. USB readings are truncated to whole degrees and need both registers present and
    // finite.
    const Case cases[] = {
        {{{{reg::Temperatures, i(0x1E19)}}}, 30, 25},
        {{{{reg::Temperatures, i(-0x0119)}}}, -2, 0xE7}, // a negative word: the motor's byte keeps its sign
        {{{{reg::MotorTemperature, r(41.7)}, {reg::DriverTemperature, r(38.2)}}, true}, 41, 38},
        {{{{reg::MotorTemperature, r(kNaN)}, {reg::DriverTemperature, r(38.2)}}, true}, 25, 25},
        {{{{reg::MotorTemperature, r(1e20)}, {reg::DriverTemperature, r(38.2)}}, true}, 25, 25},
        {{{{reg::MotorTemperature, r(40)}}, true}, 25, 25}, // both are needed
    };
    for (const Case &c : cases) {
        LiveValues fresh;
        RecordingSink s;
        LivePipeline p(fresh, s, nullptr, DwLocalizations(true));
        p.onRuntimeStatus(c.record.input());
        EXPECT_EQ(fresh.motorTemp, c.motor);
        EXPECT_EQ(fresh.driverTemp, c.driver);
        // A temps push is expected only when a value left 25, which the non-finite cases show is
        // what a fresh LiveValues holds.
        EXPECT_EQ(s.callsStarting(QStringLiteral("temps")).size(), (c.motor == 25 && c.driver == 25) ? 0 : 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Charts: USB feeds them from the runtime status, the serial link from the data log

TEST_F(PipelineTest, usbRuntimeStatusFeedsOnePointPerChartAndTheSerialLinkNone)
{
    // Over USB each runtime status gives one point per series at x = sampleIndex. The charts get,
    // in order: IA, IB, IC; then Iq, Id, IqRef, IdRef; then Speed, SpeedRef; then PositionRef,
    // Position.
    Record record{{{reg::IA, r(1)},
                   {reg::IB, r(2)},
                   {reg::IC, r(-3)},
                   {reg::Iq, r(4)},
                   {reg::Id, r(5)},
                   {reg::IqRef, r(6)},
                   {reg::IdRef, r(7)},
                   {reg::Speed, r(8)},
                   {reg::SpeedRef, r(9)},
                   {reg::PositionRef, r(10)},
                   {reg::Position, r(11)}},
                  true};
    values.sampleIndex = 41;
    pipeline.onRuntimeStatus(record.input());
    ASSERT_EQ(sink.appends.size(), 4u);
    const std::vector<std::vector<double>> expected = {{1, 2, -3}, {4, 5, 6, 7}, {8, 9}, {10, 11}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(sink.appends[c].chart, static_cast<LiveChart>(c));
        ASSERT_EQ(sink.appends[c].points.size(), expected[c].size());
        for (std::size_t s = 0; s < expected[c].size(); ++s)
            EXPECT_EQ(sink.appends[c].points[s], (std::vector<ChartPoint>{{41, expected[c][s]}}));
    }
    EXPECT_EQ(values.sampleIndex, 42);

    // A chart off screen gets nothing; a group with a missing register gets nothing.
    sink.reset();
    // Hiding the currents chart and removing SpeedRef suppress those two charts, yet the counter
    // still moves on to 43.
    sink.shown[0] = false;
    record.regs.erase(reg::SpeedRef);
    pipeline.onRuntimeStatus(record.input());
    EXPECT_EQ(sink.appendsOf(LiveChart::Currents), 0);
    EXPECT_EQ(sink.appendsOf(LiveChart::Speed), 0);
    EXPECT_EQ(sink.appendsOf(LiveChart::DqCurrents), 1);

    // Serial link: the counter advances, the charts wait for the data log.
    sink.reset();
    record.usb = false;
    // Over the serial link the counter advances to 44, but the charts wait for data-log packets.
    pipeline.onRuntimeStatus(record.input());
    EXPECT_TRUE(sink.appends.empty());
    EXPECT_EQ(values.sampleIndex, 44);
}

// Eight columns in the fixed configuration's order, IA through ESpeed. The ninth column, Position,
// is absent unless a test appends it.
DataLogSample sample8(double base)
{
    return {base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7};
}

// Saving the fixed configuration sets the column indexes that onDataLog reads. lastSpeedRef and
// lastPosition supply the reference speed and the angle used while a packet carries no Position.
class PacketTest : public PipelineTest
{
protected:
    PacketTest()
    {
        pipeline.saveDataLogCfgPrefs(prefs, fixedDataLogConfig());
        values.lastSpeedRef = 50;
        values.lastPosition = -kPi / 2;
    }
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("p.ini"))};
};

TEST_F(PacketTest, aPacketOfThreeSamplesChartsOnceWithTheLastPosition)
{
    const DataLogSamples packet = {sample8(0), sample8(10), sample8(20)};
    values.sampleIndex = 7;
    pipeline.onDataLog(packet, DataLogUnits{6, 0.1});
    ASSERT_EQ(sink.appends.size(), 4u);
    const auto &currents = sink.appends[0].points;
    ASSERT_EQ(currents.size(), 3u);
    // Samples at bases 0, 10 and 20 chart at x = 7, 8 and 9. IC is derived, e.g. −10 − 11 = −21
    // for the second sample.
    EXPECT_EQ(currents[2], (std::vector<ChartPoint>{{7, -1}, {8, -21}, {9, -41}})); // IC = -IA - IB
    // These series read columns 2, 4, 3 and 5, so sample8(0) gives the values 2, 4, 3 and 5
    // checked below.
    const auto &dq = sink.appends[1].points; // IQ, ID, IQref, IDref
    EXPECT_EQ(dq[0][0].value, 2);
    EXPECT_EQ(dq[1][0].value, 4);
    EXPECT_EQ(dq[2][0].value, 3);
    EXPECT_EQ(dq[3][0].value, 5);
    const auto &speed = sink.appends[2].points;
    EXPECT_EQ(speed[1], (std::vector<ChartPoint>{{7, 50}, {8, 50}, {9, 50}}));
    const auto &angles = sink.appends[3].points;
    for (const ChartPoint &p : angles[1])
        EXPECT_NEAR(p.value, 1.5 * kPi, 1e-12);
    EXPECT_EQ(values.sampleIndex, 10);
    // No Position in the packet: the position gauge is left alone.
    EXPECT_TRUE(sink.positions.empty());
    // Torques: IQRef × Kt × G and IQ × Kt × G of the last sample.
    EXPECT_NEAR(values.lastTorqueRef, 23 * 0.6, 1e-12);
    EXPECT_NEAR(values.lastTorqueMeas, 22 * 0.6, 1e-12);
    // The measured speed is the last sample's ESpeed column: base 20 + 7 = 27. The torques use
    // that same sample's IQRef 23 and IQ 22 times 0.6.
    EXPECT_DOUBLE_EQ(values.lastSpeedMeas, 27);
}

TEST_F(PacketTest, aPacketOfSixteenSamplesTakesThePositionFromItsLastSample)
{
    DataLogSamples packet;
    for (int s = 0; s < 16; ++s)
        packet.push_back(sample8(s));
    packet.back().push_back(2 * kPi + 0.25); // the 32-bit group arrives with every sixteenth sample
    pipeline.onDataLog(packet, DataLogUnits{6, 0.1});
    ASSERT_EQ(sink.appends.size(), 4u);
    const auto &mechanical = sink.appends[3].points[1];
    ASSERT_EQ(mechanical.size(), 16u);
    // Samples before the one carrying Position keep the previous 1.5π. The last sample's 2π + 0.25
    // is wrapped to 0.25.
    EXPECT_NEAR(mechanical[0].value, 1.5 * kPi, 1e-12);
    EXPECT_NEAR(mechanical[15].value, 0.25, 1e-12);
    ASSERT_EQ(sink.positions.size(), 1u);
    // The gauge gets degrees, 0.25 × 180 / π ≈ 14.32, once per packet, while lastPosition keeps
    // the unwrapped radians.
    EXPECT_NEAR(sink.positions[0], 0.25 * 180 / kPi, 1e-9);
    EXPECT_DOUBLE_EQ(values.lastPosition, 2 * kPi + 0.25);
    EXPECT_EQ(values.sampleIndex, 16);
}

TEST_F(PacketTest, aSampleTooShortForItsIndexesLogsAnErrorChartsNothingAndStillWritesTheRows)
{
    RecordingPlatformServices platform;
    platform.documents = dir.filePath(QStringLiteral("docs"));
    DataLogger logger(platform);
    LivePipeline p(values, sink, &logger, DwLocalizations(false));
    ASSERT_TRUE(logger.create(DataLogger::headerLine(fixedDataLogConfig())));
    LogCapture log(LogLevel::Error);

    // The second sample has only three columns, too few for configured indexes that reach 8.
    const DataLogSamples packet = {sample8(0), DataLogSample{1, 2, 3}};
    p.onDataLog(packet, DataLogUnits{6, 0.1});
    // The error path charts nothing and logs one error for the whole packet, but the logger still
    // receives both rows.
    EXPECT_TRUE(sink.appends.empty());
    const QStringList errors = log.matching(QStringLiteral("Error encounterd while parsing LOG data received, error: "));
    EXPECT_EQ(errors.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();

    QFile file(logger.logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.size(), 4); // header, two rows, the empty rest after the last line end
    // Rows are written as received, with one decimal and CRLF endings, so the short sample appears
    // as its three values.
    EXPECT_EQ(lines[2], QByteArray("1.0,2.0,3.0\r"));

    // A configuration without ESpeed leaves no sample index for it: the same error path.
    p.saveDataLogCfgPrefs(prefs, {reg::IA, reg::IB, reg::Iq, reg::IqRef, reg::Id, reg::IdRef, reg::ElectricalAngle, reg::IA});
    EXPECT_EQ(values.idxESpeed, -1);
    sink.reset();
    p.onDataLog({sample8(0)}, DataLogUnits{6, 0.1});
    EXPECT_TRUE(sink.appends.empty());
}

// ---------------------------------------------------------------------------------------------
// Running, files, preferences, series

TEST_F(PipelineTest, enteringRunningStartsAFileWithTheHeaderOnlyWhileLoggingIsOn)
{
    QTemporaryDir dir;
    RecordingPlatformServices platform;
    platform.documents = dir.path();
    // Entering state 6 opens a log file with the header only when logging is on. That file is
    // removed afterwards, so the final directory check covers only the logging-off run.
    for (bool logEnabled : {true, false}) {
        ManualClock clock;
        DataLogger logger(platform, nullptr, &clock);
        LiveValues v;
        v.logEnabled = logEnabled;
        v.dataLogCfg = fixedDataLogConfig();
        RecordingSink s;
        LivePipeline p(v, s, &logger, DwLocalizations(true));
        p.onRuntimeStatus(Record{{{reg::State, i(6)}}}.input());
        EXPECT_TRUE(v.running);
        EXPECT_EQ(s.callsStarting(QStringLiteral("running")), QStringList{QStringLiteral("running 1")});
        EXPECT_EQ(logger.opened(), logEnabled);
        if (logEnabled) {
            QFile file(logger.logPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n"));
            QFile::remove(logger.logPath());
        }
        // After a packet, state 7 must end running in both runs.
        p.onDataLog({sample8(1)}, DataLogUnits{});
        p.onRuntimeStatus(Record{{{reg::State, i(7)}}}.input());
        EXPECT_FALSE(v.running);
    }
    // With logging off no file was started.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Rotavisor/datalog"))).isEmpty());
}

TEST_F(PipelineTest, theConfigurationIsSavedWithItsIndexesAndTheRampsDefaultWhenAbsent)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    // Saving rewrites every index from the configuration's order, so the hand-set IQ of 5 becomes
    // 2.
    prefs.setInt(QStringLiteral("IQ"), 5); // a hand-edited index must not move the chart
    prefs.setInt(QString::fromLatin1(LivePipeline::kTorqueRampKey), 250);
    pipeline.saveDataLogCfgPrefs(prefs, fixedDataLogConfig());
    // Register ids are stored as decimal strings, nine entries in configuration order.
    EXPECT_EQ(prefs.getStringList(QStringLiteral("dataLogCfg")),
              (QStringList{QStringLiteral("2000"), QStringLiteral("2064"), QStringLiteral("2256"), QStringLiteral("2384"),
                           QStringLiteral("2320"), QStringLiteral("2448"), QStringLiteral("2768"), QStringLiteral("2832"),
                           QStringLiteral("2648")}));
    const char *names[] = {"IA", "IB", "IQ", "IQRef", "ID", "IDRef", "EElAngle", "ESpeed", "Position"};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(prefs.getInt(QString::fromLatin1(names[k])), k) << names[k];
    EXPECT_EQ(values.idxIQ, 2);
    EXPECT_EQ(values.idxIQRef, 3);
    EXPECT_EQ(values.idxESpeed, 7);
    EXPECT_EQ(values.idxPosition, 8);

    // Absent ramps take their defaults, 100 ms for speed and 500 ms for position, and those
    // defaults are written back. The stored torque ramp of 250 is kept.
    pipeline.loadRampDuration(prefs);
    EXPECT_EQ(values.speedRampMs, 100);
    EXPECT_EQ(values.torqueRampMs, 250);
    EXPECT_EQ(values.positionRampMs, 500);
    EXPECT_EQ(prefs.getInt(QString::fromLatin1(LivePipeline::kSpeedRampKey)), 100);
    EXPECT_EQ(prefs.getInt(QString::fromLatin1(LivePipeline::kPositionRampKey)), 500);

    // Logging is on while the key is absent and follows the key once it is set.
    pipeline.loadLogEnabled(prefs);
    EXPECT_TRUE(values.logEnabled);
    prefs.setBool(QString::fromLatin1(LivePipeline::kLogEnabledKey), false);
    pipeline.loadLogEnabled(prefs);
    EXPECT_FALSE(values.logEnabled);
}

TEST_F(PipelineTest, chartSeriesFollowTheLinkAndOnlyChartsOnScreenAreNamed)
{
    // With chart 1 hidden, only three charts get series names. The angle series are EA and MA for
    // false, and POSref and POS for true.
    sink.shown[1] = false;
    pipeline.configChartDataSeries(false);
    EXPECT_EQ(sink.series.size(), 3u);
    EXPECT_EQ(sink.series[LiveChart::Angles], (QStringList{QStringLiteral("EA"), QStringLiteral("MA")}));
    pipeline.configChartDataSeries(true);
    EXPECT_EQ(sink.series[LiveChart::Angles], (QStringList{QStringLiteral("POSref"), QStringLiteral("POS")}));
    EXPECT_EQ(sink.series[LiveChart::Currents],
              (QStringList{QStringLiteral("IA"), QStringLiteral("IB"), QStringLiteral("IC")}));
}

TEST_F(PipelineTest, gaugeRangesFollowTheLink)
{
    ParameterSet set = defaultParameters();
    set.insert(2, Number::integer(4500));
    set.insert(1, Number::integer(5));
    // The second argument selects the scaling, with the values inserted under ids 2 and 1. False
    // gives 4500 / G rpm and 2 × 5 × G × Kt Nm; true gives 60 × 4500 / G and 5 × G × Kt. Each call
    // raises a success toast, two in all.
    pipeline.onParametersRetrieved(set, false);
    const MotorUnits units(set);
    EXPECT_DOUBLE_EQ(values.maxSpeedRpm, 4500 / units.gearRatio());
    EXPECT_DOUBLE_EQ(values.maxTorqueNm, 2 * 5 * units.gearRatio() * units.torqueConstant());
    pipeline.onParametersRetrieved(set, true);
    EXPECT_DOUBLE_EQ(values.maxSpeedRpm, 60 * 4500 / units.gearRatio());
    EXPECT_DOUBLE_EQ(values.maxTorqueNm, 5 * units.gearRatio() * units.torqueConstant());
    ASSERT_EQ(sink.toasts.size(), 2u);
    EXPECT_EQ(sink.toasts[0].text, QStringLiteral("获取电机参数成功"));
}

} // namespace
} // namespace rv::test
