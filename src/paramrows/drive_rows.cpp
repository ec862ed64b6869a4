// The drive tab: control and input modes, velocity limits, loop gains and ramp rates; over
// serial/bridge also flux weakening, the trajectory algorithm and the ramp command durations.
#include "paramrows/field_builders.h"
#include "paramrows/row_types.h"

namespace rv::paramrows {

namespace {

using namespace build;

// These labels are shared by both tables, both as card titles and as row labels and hints, so a
// wording change reaches every use at once.
constexpr UiText kCurrentLoop = localised("电流环");
constexpr UiText kSpeedLoop = localised("速度环");
constexpr UiText kPositionLoop = localised("位置环");
constexpr UiText kKp = literal("KP");
constexpr UiText kKi = literal("KI");
constexpr UiText kKd = literal("KD");

// Each card entry gives its card, its title, a suffix string and a number. Each row gives its
// card, its label, its row kind and its fields.
TabSpec usbTab()
{
    // One label serves both ramp-rate rows; they differ only in id, card and unit.
    const UiText rampRate = localised("斜坡斜率");
    TabSpec t;
    t.cards = {{Card::Basics, localised("基本参数"), "", 245},
               {Card::CurrentLoop, kCurrentLoop, "", 140},
               {Card::SpeedLoop, kSpeedLoop, "", 140},
               {Card::PositionLoop, kPositionLoop, "", 200}};
    // The control-mode dropdown passes 2 as zeroShowsAs and the input-mode dropdown passes 1. In
    // the speed-limit row, the limit field 395 is tied through enabledBy to switch 394, the first
    // switch of the same row.
    t.rows = {
        {Card::Basics, localised("控制模式"), RowKind::Dropdown,
         {dropdown(380, {{localised("速度模式"), 2}, {localised("力矩模式"), 1}, {localised("位置模式"), 3}}, UiText{}, 2)}},
        {Card::Basics, localised("输入模式"), RowKind::Dropdown,
         {dropdown(381,
                   {{localised("直接输入"), 1}, {localised("速度斜坡"), 2}, {localised("位置滤波"), 3},
                    {localised("梯形曲线"), 5}, {localised("力矩斜坡"), 6}, {localised("MIT运动控制"), 9}},
                   UiText{}, 1)}},
        {Card::Basics, localised("转动惯量"), RowKind::TextField, {fixed(385, 2, Parse::Real, localised("转动惯量"))}},
        {Card::Basics, localised("速度限制"), RowKind::SwitchesField,
         {onOff(394, localised("使能")), onOff(396, localised("力矩模\n式使能")),
          enabledBy(text(395, Format::OutputRpm, Parse::OutputRpm, localised("速度限制"), literal("RPM"), 2), 394)}},

        {Card::CurrentLoop, localised("控制带宽"), RowKind::TextField,
         {text(333, Format::Plain, Parse::Real, localised("控制带宽"))}},
        {Card::CurrentLoop, localised("Q轴限流"), RowKind::TextField,
         {text(334, Format::Plain, Parse::Real, localised("Q轴限流"), literal("A"))}},
        {Card::CurrentLoop, rampRate, RowKind::TextField, {fixed(387, 3, Parse::Real, rampRate, literal("N.m/s"))}},

        {Card::SpeedLoop, kKp, RowKind::TextField, {fixed(382, 3, Parse::Real, kKp)}},
        {Card::SpeedLoop, kKi, RowKind::TextField, {fixed(383, 3, Parse::Real, kKi)}},
        {Card::SpeedLoop, rampRate, RowKind::TextField, {fixed(388, 3, Parse::Real, rampRate, literal("R/s^2"))}},

        {Card::PositionLoop, kKp, RowKind::TextField, {fixed(384, 3, Parse::Real, kKp)}},
        {Card::PositionLoop, localised("滤波带宽"), RowKind::TextField,
         {text(386, Format::Plain, Parse::Real, literal("Only for input mode of position filter"))}},
        {Card::PositionLoop, localised("梯形速度限制"), RowKind::TextField,
         {text(440, Format::Plain, Parse::Real, literal("Velocity limit for trap traj position control mode"),
               literal("R/s"))}},
        {Card::PositionLoop, localised("梯形加速度限制"), RowKind::TextField,
         {text(441, Format::Plain, Parse::Real, literal("Accel limit for trap traj position control mode"),
               literal("R/s^2"))}},
        {Card::PositionLoop, localised("梯形减速度限制"), RowKind::TextField,
         {text(442, Format::Plain, Parse::Real, literal("Decel limit for trap traj position control mode"),
               literal("R/s^2"))}},
    };
    return t;
}

// Gains are integer text fields with the divisor shown as their unit. alsoWrites stays -1 unless a
// second id is given. For example, gain(8, kKp, "/1024", 10) stores 10 beside 8, which is how the
// flux axis takes the torque axis's value.
Field gain(int id, UiText hint, const char *unit, int alsoWrites = -1)
{
    Field f = text(id, Format::Plain, Parse::Integer, hint, literal(unit));
    f.alsoWrites = alsoWrites;
    return f;
}

// The serial/bridge table adds flux-weakening and duration cards; its suffix " (RPM)" goes on the
// speed-loop card.
TabSpec aspepTab()
{
    TabSpec t;
    t.cards = {{Card::CurrentLoop, kCurrentLoop, "", 110},
               {Card::FluxWeakening, localised("弱磁"), "", 110},
               {Card::SpeedLoop, kSpeedLoop, " (RPM)", 110},
               {Card::PositionLoop, kPositionLoop, "", 235},
               {Card::Durations, localised("指令时间"), "", 140}};

    // Id 33 feeds two fields. This dropdown reads it with AlgorithmCode and AlgorithmOption, and
    // the unlabelled text row further down reads it with LowByte and Segments.
    Field algorithm = dropdown(33,
                               {{literal("S-Curve-2"), 0x200}, {literal("S-Curve-3"), 0x300},
                                {literal("trapezoidal-1"), 0x10100}, {literal("trapezoidal-2"), 0x10200},
                                {literal("trapezoidal-3"), 0x10300}},
                               literal("Trajectory Algorithm"));
    // These lines replace the IntegerPart/Option pair that dropdown() sets by default.
    algorithm.format = Format::AlgorithmCode;
    algorithm.parse = Parse::AlgorithmOption;

    // The three duration rows use preferenceText, so they are keyed by preference name, not by a
    // device id. The position duration parses as Duration32, while speed and torque use
    // Duration16.
    t.rows = {
        // One pair of current-loop gains: the flux axis always takes the torque axis's value.
        {Card::CurrentLoop, kKp, RowKind::TextField, {gain(8, kKp, "/1024", 10)}},
        {Card::CurrentLoop, kKi, RowKind::TextField, {gain(9, kKi, "/16384", 11)}},

        {Card::FluxWeakening, kKp, RowKind::TextField, {gain(25, literal("FW KP"), "/1024")}},
        {Card::FluxWeakening, kKi, RowKind::TextField, {gain(26, literal("FW KI"), "/1024")}},

        {Card::SpeedLoop, kKp, RowKind::TextField, {gain(12, kKp, "/1024")}},
        {Card::SpeedLoop, kKi, RowKind::TextField, {gain(13, kKi, "/16384")}},

        {Card::PositionLoop, localised("基于"), RowKind::Dropdown,
         {dropdown(34, {{localised("速度环"), 0}, {localised("电流环"), 1}},
                   literal("Position Loop Over Speed Loop or Current Loop"))}},
        {Card::PositionLoop, kKp, RowKind::TextField, {gain(14, kKp, "/1024")}},
        {Card::PositionLoop, kKi, RowKind::TextField, {gain(15, kKi, "/16384")}},
        {Card::PositionLoop, kKd, RowKind::TextField, {gain(16, kKd, "/16384")}},
        {Card::PositionLoop, localised("轨迹算法"), RowKind::Dropdown, {algorithm}},
        {Card::PositionLoop, literal(""), RowKind::TextField,
         {text(33, Format::LowByte, Parse::Segments, localised("分段"), localised("分段"))}},

        {Card::Durations, localised("速度"), RowKind::TextField,
         {preferenceText("speedRampDurationInMs", Parse::Duration16, localised("速度"), literal("ms"))}},
        {Card::Durations, localised("力矩"), RowKind::TextField,
         {preferenceText("torqueRampDurationInMs", Parse::Duration16, localised("力矩"), literal("ms"))}},
        {Card::Durations, localised("位置"), RowKind::TextField,
         {preferenceText("posRampDurationInMs", Parse::Duration32, localised("位置"), literal("ms"))}},
    };
    return t;
}

} // namespace

// Each table is built once, on the first call, as a function-local static, and the returned
// reference stays valid afterwards. Any mode other than Usb gets the serial/bridge table.
const TabSpec &driveTab(LinkMode mode)
{
    static const TabSpec usb = usbTab();
    static const TabSpec aspep = aspepTab();
    return mode == LinkMode::Usb ? usb : aspep;
}

} // namespace rv::paramrows
