#pragma once

#include "common/localizations.h"

#include <QList>
#include <QString>

// The rows of the parameters pages as data. A row is a view of the motor's parameter set that
// depends on the link mode, not a property of a parameter id: id 2 is "RPM, integer" over
// serial/bridge and "turns per second shown as RPM through the gear ratio, real" over USB, and id
// 33 feeds two rows (the trajectory algorithm and its segments). So each tab has one table per
// link mode, and the widgets are built from these tables and nothing else.
namespace rv::paramrows {

enum class LinkMode { Aspep, Usb };

// A text as the page shows it: written in Chinese and looked up in the localisation table, or
// shown as written in every language (units, "KP", "CAN ID", hints written with digits).
// `englishFallback` stands in where the table has no English entry, which would otherwise show an
// empty label or an empty dialog title.
struct UiText
{
    const char *source = "";
    bool localised = false;
    const char *englishFallback = nullptr;

    QString show(const UiContext &ui) const;
    bool isEmpty() const { return !source || !*source; }
};

constexpr UiText localised(const char *zh, const char *englishFallback = nullptr)
{
    return UiText{zh, true, englishFallback};
}
constexpr UiText literal(const char *text)
{
    return UiText{text, false, nullptr};
}

enum class Card {
    Basics,       // "基本参数" BASICS
    Interfaces,   // "通信参数" INTERFACES
    Zero,         // "零点" ZERO
    CurrentLoop,  // "电流环" CURRENT LOOP
    FluxWeakening,// "弱磁" FLUX WEAKENING
    SpeedLoop,    // "速度环" SPEED LOOP (over serial/bridge followed by " (RPM)")
    PositionLoop, // "位置环" POSITION LOOP
    Durations,    // "指令时间" DURATIONS
};

// What one control of a row is.
enum class FieldKind {
    Text,          // an editable text field
    ReadOnlyText,  // a disabled text field (RS, LS over USB)
    Dropdown,
    Switch,
    Stepper,       // the pole-pair stepper
    Status,        // a short status text computed from the set
    Button,        // runs an action sequence
    Display,       // grey read-only text
    SerialPort,    // the serial-port selector ("selectedSerialDevice")
    BridgeAddress, // the network bridge's IPv4 address ("bridgeAddress")
};

// Where a field's value lives.
enum class Source {
    None,       // buttons
    Parameter,  // the motor's parameter set, under `id`
    Preference, // the preferences store, under `prefKey`
    Position,   // the motor's lastPositionRad
};

enum class Format {
    None,
    Plain,          // the number's own text form
    Fixed,          // exactly `decimals` decimals
    IntegerPart,    // truncated toward zero
    OutputRpm,      // fixed 2 of value × 60 ÷ G (USB speeds)
    ZeroTurns,      // fixed 2 of value × 2π ÷ G, G 6 when absent (USB zero)
    ZeroCounts,     // fixed 2 of value × 2π ÷ 65536 (serial/bridge zero)
    LowByte,        // value AND 0xFF (trajectory segments)
    AlgorithmCode,  // value AND 0xFFFF00 (trajectory algorithm, a dropdown)
    CalibratedBelowOne,  // status: not calibrated while the value is below 1
    CalibratedUnlessMax, // status: not calibrated while the value is 2147483647
};

enum class Parse {
    None,
    Integer,        // int32
    WholeNumber,    // int32 written with or without decimals ("7", "7.00"; never "6.5")
    Unsigned32,     // uint32 (a USB endpoint of that type: 0..4294967295)
    Real,           // finite float32
    RealTruncated,  // a real, stored as the integer truncated toward zero
    IntegerClamped, // int32, then limited to clampMin..clampMax
    OutputRpm,      // a real R in output RPM, stored as R × G ÷ 60
    Segments,       // 0..255 into bits 0..7 of the value; 256 and more warn and restore
    Duration16,     // a ramp duration of 0..65535 ms, into the preferences store
    Duration32,     // a ramp duration of 0..4294967295 ms, into the preferences store
    Option,         // a dropdown's option value
    AlgorithmOption,// a dropdown's code into bits 8..23, the low byte kept
    OnOff,          // a switch: 1 or 0
    StepperValue,   // the stepper's integer
};

// What a button starts. The sequences themselves are in action_sequence.h.
enum class Action {
    None,
    MotorCalibration,        // USB "校准"
    FirstEncoderCalibration, // serial/bridge "校准"
    PhaseOrderIdentification,// "自动识别"
    SecondEncoderReset,      // "重置"
    SetZeroUsb,              // "设零" over USB
    SetZeroAspep,            // "设零" over serial/bridge
};

struct Option
{
    UiText text;
    int value;
};

struct Field
{
    FieldKind kind = FieldKind::Text;
    Source source = Source::Parameter;
    int id = -1;          // the parameter shown (Source::Parameter)
    int alsoWrites = -1;  // a second parameter every edit writes with the same value (8+10, 9+11)
    const char *prefKey = nullptr; // Source::Preference
    Format format = Format::Plain;
    int decimals = 0;     // Format::Fixed
    Parse parse = Parse::None;
    int clampMin = 0, clampMax = 0; // Parse::IntegerClamped
    UiText hint;          // shown while a text field is empty; a dropdown's text for no match
    UiText unit;
    UiText caption;       // a switch's or a button's label
    QList<Option> options;
    int zeroShowsAs = -1; // a dropdown shows a stored 0 as this option (and writes nothing)
    int enabledBy = -1;   // enabled only while this parameter equals 1
    Action action = Action::None;

    bool editable() const { return parse != Parse::None; }
};

// How a row lays out its fields beside the label.
enum class RowKind {
    TextField,     // one field and its unit
    ReadOnlyField,
    Range,         // two text fields, " ~ " between them, one unit after them
    Dropdown,
    Switch,
    Stepper,
    StatusButton,  // a status text and a button
    Button,        // a button alone (no label)
    Display,       // read-only text, optionally followed by a button
    SwitchRange,   // a captioned switch above a range
    SwitchesField, // two captioned switches and a field stacked in one column
    SerialPort,
    BridgeAddress,
};

struct Row
{
    Card card;
    UiText label;
    RowKind kind;
    QList<Field> fields;
};

struct CardSpec
{
    Card card;
    UiText title;
    const char *titleSuffix = ""; // shown as written after the title (" (RPM)")
    int height = 0;               // design pixels
};

struct TabSpec
{
    QList<CardSpec> cards; // in page order
    QList<Row> rows;       // grouped by card, in card order, each card's rows in order

    QList<Row> rowsOf(Card card) const;
};

// The motor parameters tab and the drive tab, per link mode.
const TabSpec &motorParamsTab(LinkMode mode);
const TabSpec &driveTab(LinkMode mode);

// Texts the tabs show outside the rows.
inline constexpr UiText kNotCalibrated = localised("未校准");
inline constexpr UiText kCalibrated = localised("已校准");
inline constexpr UiText kSegmentsTooLarge = localised("必须是小于256的整数");

} // namespace rv::paramrows
