// The motor parameters tab: electrical, mechanical and interface parameters, calibrations and the
// zero position, one table per link mode.
#include "paramrows/field_builders.h"
#include "paramrows/row_types.h"

namespace rv::paramrows {

namespace {

using namespace build;

// These card titles are shared by both tables; each table orders its cards differently.
constexpr UiText kBasics = localised("基本参数");
constexpr UiText kInterfaces = localised("通信参数");
constexpr UiText kZero = localised("零点");

// Rows both modes open the BASICS card with.
Row polePairs() { return {Card::Basics, localised("极对数"), RowKind::Stepper, {stepper(0)}}; }
// A USB driver keeps the gear ratio as a float; over serial/bridge it travels as an int32, so a
// ratio of 6.5 is refused there rather than cut to 6.
Row gearRatio(Parse parse)
{
    // Both modes show the hint "1~100" and use id 17 with 2 decimals; only the parser differs,
    // chosen by the caller.
    return {Card::Basics, localised("减速比"), RowKind::TextField,
            {fixed(17, 2, parse, literal("1~100"))}};
}
Row torqueConstant()
{
    // This row is identical in both tables: id 131, five decimals, a real number.
    return {Card::Basics, localised("转矩常数"), RowKind::TextField,
            {fixed(131, 5, Parse::Real, localised("转矩常数"), literal("N.m/A"))}};
}

Row calibrationStatus(const char *label, int id, Format status_, Action action, UiText caption)
{
    // The status field comes first and the button second in one StatusButton row. status_ decides
    // how the status id is shown, and caption labels the button.
    return {Card::Basics, localised(label), RowKind::StatusButton, {status(id, status_), button(action, caption)}};
}

Row zeroRow(Format format)
{
    // Both modes read id 20; the caller picks ZeroTurns for USB and ZeroCounts for serial/bridge.
    return {Card::Zero, localised("当前零点"), RowKind::Display, {display(20, format)}};
}

Row positionRow(Action setZero)
{
    // The position comes from Source::Position rather than an id; only the set-zero action differs
    // between modes.
    return {Card::Zero, localised("当前位置"), RowKind::Display,
            {positionDisplay(), button(setZero, localised("设零"))}};
}

TabSpec usbTab()
{
    // The lower-limit label is shared by both temperature rows, while their upper-limit labels
    // differ.
    const UiText protectionLower = localised("保护温度低限");
    TabSpec t;
    // The cards here are Basics, Interfaces and Zero, whereas the serial/bridge table puts Zero
    // before Interfaces.
    t.cards = {{Card::Basics, kBasics, "", 535}, {Card::Interfaces, kInterfaces, "", 218}, {Card::Zero, kZero, "", 110}};
    // Each temperature row's two limits are tied through enabledBy to the switch that opens the
    // same row (420 and 423). Resistance and inductance are read-only here but editable fixed
    // fields in the serial/bridge table. Voltage limits use IntegerPart with RealTruncated here,
    // but Plain with Integer there.
    t.rows = {
        polePairs(),
        gearRatio(Parse::Real),
        {Card::Basics, localised("电压范围"), RowKind::Range,
         {text(23, Format::IntegerPart, Parse::RealTruncated, localised("最小电压"), literal("V")),
          text(22, Format::IntegerPart, Parse::RealTruncated, localised("最大电压"), literal("V"))}},
        {Card::Basics, localised("最大电流"), RowKind::TextField,
         {text(1, Format::Plain, Parse::Real, literal("0~150A"), literal("A"))}},
        {Card::Basics, localised("最大限速"), RowKind::TextField,
         {text(2, Format::OutputRpm, Parse::OutputRpm, literal("50~50000RPM"), literal("RPM"), 2)}},
        {Card::Basics, localised("校准电流"), RowKind::TextField,
         {text(332, Format::Plain, Parse::Real, literal("2~10A"), literal("A"))}},
        calibrationStatus("电机校准", 38, Format::CalibratedBelowOne, Action::MotorCalibration, localised("校准")),
        {Card::Basics, localised("编码器带宽"), RowKind::TextField,
         {text(360, Format::Plain, Parse::Real, localised("编码器带宽"))}},
        {Card::Basics, localised("驱动温度"), RowKind::SwitchRange,
         {onOff(420, localised("保护开关", "Protection")),
          enabledBy(text(421, Format::IntegerPart, Parse::RealTruncated, protectionLower, literal("°C")), 420),
          enabledBy(text(422, Format::IntegerPart, Parse::RealTruncated, localised("保护温度高限"), literal("°C")), 420)}},
        {Card::Basics, localised("电机温度"), RowKind::SwitchRange,
         {onOff(423, localised("保护开关", "Protection")),
          enabledBy(text(424, Format::IntegerPart, Parse::RealTruncated, protectionLower, literal("°C")), 423),
          enabledBy(text(425, Format::IntegerPart, Parse::RealTruncated,
                         localised("保护温度上限", "Protection Temp Upper Limit"), literal("°C")),
                    423)}},
        {Card::Basics, localised("相间电阻"), RowKind::ReadOnlyField, {readOnly(128, 3, literal("<1Ω"), literal("Ω"))}},
        {Card::Basics, localised("相间电感"), RowKind::ReadOnlyField, {readOnly(129, 6, literal("<1H"), literal("H"))}},
        torqueConstant(),

        {Card::Interfaces, localised("接口类型"), RowKind::Dropdown,
         {dropdown(280,
                   {{literal("CAN"), 0}, {literal("RS485"), 1}, {localised("脉冲/方向"), 2}, {localised("PWM/电压"), 3}},
                   literal(""))}},
        // Both are uint32 endpoints: -1 would reach the driver as 4294967295.
        {Card::Interfaces, localised("波特率"), RowKind::TextField,
         {text(282, Format::Plain, Parse::Unsigned32, literal("Baud Rate"))}},
        {Card::Interfaces, literal("ID"), RowKind::TextField,
         {text(283, Format::Plain, Parse::Unsigned32, localised("从设备CAN ID"))}},
        {Card::Interfaces, localised("CAN协议"), RowKind::Dropdown,
         {dropdown(281, {{literal("SIMPLE"), 1}, {literal("CANOpen"), 2}}, localised("CAN协议"), 1)}},
        {Card::Interfaces, localised("120Ω阻抗"), RowKind::Switch, {onOff(284)}},

        zeroRow(Format::ZeroTurns),
        positionRow(Action::SetZeroUsb),
    };
    return t;
}

TabSpec aspepTab()
{
    TabSpec t;
    t.cards = {{Card::Basics, kBasics, "", 530}, {Card::Zero, kZero, "", 110}, {Card::Interfaces, kInterfaces, "", 290}};
    // The phase-order dropdown is followed by its own unlabelled Button row. The second encoder
    // uses id 30 with CalibratedUnlessMax and a reset action instead of a calibration. The
    // serial-port and bridge-address rows are bound to preference keys through ofKind.
    t.rows = {
        polePairs(),
        gearRatio(Parse::WholeNumber),
        {Card::Basics, localised("额定电压"), RowKind::TextField,
         {text(6, Format::Plain, Parse::Integer, literal("12~60V"), literal("V"))}},
        {Card::Basics, localised("电压范围"), RowKind::Range,
         {text(23, Format::Plain, Parse::Integer, localised("最小电压"), literal("V")),
          text(22, Format::Plain, Parse::Integer, localised("最大电压"), literal("V"))}},
        {Card::Basics, localised("最大电流"), RowKind::TextField,
         {text(1, Format::Plain, Parse::Integer, literal("0~150A"), literal("A"))}},
        {Card::Basics, localised("最大限速"), RowKind::TextField,
         {text(2, Format::Plain, Parse::Integer, literal("50~50000RPM"), literal("RPM"))}},
        {Card::Basics, localised("告警温度"), RowKind::TextField,
         {text(32, Format::Plain, Parse::Integer, literal("25~125°C"), literal("°C"))}},
        {Card::Basics, localised("相间电阻"), RowKind::TextField, {fixed(128, 3, Parse::Real, literal("<1Ω"), literal("Ω"))}},
        {Card::Basics, localised("相间电感"), RowKind::TextField, {fixed(129, 6, Parse::Real, literal("<1H"), literal("H"))}},
        torqueConstant(),
        {Card::Basics, localised("采样电阻"), RowKind::TextField,
         {fixed(132, 3, Parse::Real, literal("Shunt Resistor (<1Ω)"), literal("Ω"))}},
        {Card::Basics, localised("相线序"), RowKind::Dropdown,
         {dropdown(37,
                   {{literal("U/V/W"), 0}, {literal("W/V/U"), 1}, {literal("V/U/W"), 2}, {literal("W/U/V"), 3},
                    {literal("U/W/V"), 4}, {literal("V/W/U"), 5}},
                   localised("相线序"))}},
        {Card::Basics, literal(""), RowKind::Button, {button(Action::PhaseOrderIdentification, localised("自动识别"))}},
        calibrationStatus("第一编码器", 38, Format::CalibratedBelowOne, Action::FirstEncoderCalibration,
                          localised("校准")),
        calibrationStatus("第二编码器", 30, Format::CalibratedUnlessMax, Action::SecondEncoderReset,
                          localised("重置")),

        zeroRow(Format::ZeroCounts),
        positionRow(Action::SetZeroAspep),

        {Card::Interfaces, localised("串口"), RowKind::SerialPort,
         {ofKind(FieldKind::SerialPort, "selectedSerialDevice")}},
        // Beyond the serial port: the bridge a UDP link sends to, so a technician can reach a
        // motor on the network without editing the preferences file.
        {Card::Interfaces, localised("网桥地址", "Bridge Address"), RowKind::BridgeAddress,
         {ofKind(FieldKind::BridgeAddress, "bridgeAddress")}},
        {Card::Interfaces, literal("CAN/RS485"), RowKind::Dropdown,
         {dropdown(29, {{literal("CAN"), 0}, {literal("RS485"), 1}}, literal(""))}},
        {Card::Interfaces, localised("波特率"), RowKind::TextField,
         {[] {
             // text() takes no bounds, so this immediately invoked lambda builds the field and
             // then sets them; 1 and 10 match the hint "1~10".
             Field f = text(24, Format::Plain, Parse::IntegerClamped, literal("1~10"), literal("x100Kbps"));
             f.clampMin = 1;
             f.clampMax = 10;
             return f;
         }()}},
        {Card::Interfaces, literal("CAN ID"), RowKind::TextField,
         {text(18, Format::Plain, Parse::Integer, localised("从设备CAN ID"))}},
        {Card::Interfaces, literal("CAN MASTER ID"), RowKind::TextField,
         {text(19, Format::Plain, Parse::Integer, localised("主设备CAN ID"))}},
        {Card::Interfaces, localised("CAN协议"), RowKind::Dropdown,
         {dropdown(28, {{literal("Drellwyn"), 0}, {literal("MIT"), 1}}, localised("CAN协议"))}},
    };
    return t;
}

} // namespace

// The same build-once pattern as driveTab: any mode other than Usb returns the serial/bridge
// table.
const TabSpec &motorParamsTab(LinkMode mode)
{
    static const TabSpec usb = usbTab();
    static const TabSpec aspep = aspepTab();
    return mode == LinkMode::Usb ? usb : aspep;
}

} // namespace rv::paramrows
