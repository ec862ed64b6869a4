// The row tables read as the rows the pages show: one line per field, card by card, compared with
// the rows a technician expects on each tab in each link mode.
#include "paramrows/row_types.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace rv::paramrows;

namespace {

// Maps each Card to its enumerator's name for the description lines and failure messages; the "?"
// after the switch is reached only by a value outside the listed enumerators.
const char *cardName(Card c)
{
    switch (c) {
    case Card::Basics: return "Basics";
    case Card::Interfaces: return "Interfaces";
    case Card::Zero: return "Zero";
    case Card::CurrentLoop: return "CurrentLoop";
    case Card::FluxWeakening: return "FluxWeakening";
    case Card::SpeedLoop: return "SpeedLoop";
    case Card::PositionLoop: return "PositionLoop";
    case Card::Durations: return "Durations";
    }
    return "?";
}

// Gives each FieldKind the short tag used in the third column of a description line, so
// ReadOnlyText reads "readonly" and BridgeAddress reads "bridge".
const char *kindName(FieldKind k)
{
    switch (k) {
    case FieldKind::Text: return "text";
    case FieldKind::ReadOnlyText: return "readonly";
    case FieldKind::Dropdown: return "dropdown";
    case FieldKind::Switch: return "switch";
    case FieldKind::Stepper: return "stepper";
    case FieldKind::Status: return "status";
    case FieldKind::Button: return "button";
    case FieldKind::Display: return "display";
    case FieldKind::SerialPort: return "serialport";
    case FieldKind::BridgeAddress: return "bridge";
    }
    return "?";
}

// Names a field's display format for the fifth column. Only Fixed takes a value from the field,
// its decimals, so decimals 3 prints "fixed3"; the other tags are fixed symbols matched verbatim
// by the expected lines.
QString formatName(const Field &f)
{
    switch (f.format) {
    case Format::None: return QStringLiteral("-");
    case Format::Plain: return QStringLiteral("plain");
    case Format::Fixed: return QStringLiteral("fixed%1").arg(f.decimals);
    case Format::IntegerPart: return QStringLiteral("intpart");
    case Format::OutputRpm: return QStringLiteral("x60/G");
    case Format::ZeroTurns: return QStringLiteral("2pi/G");
    case Format::ZeroCounts: return QStringLiteral("2pi/65536");
    case Format::LowByte: return QStringLiteral("&FF");
    case Format::AlgorithmCode: return QStringLiteral("&FFFF00");
    case Format::CalibratedBelowOne: return QStringLiteral("<1");
    case Format::CalibratedUnlessMax: return QStringLiteral("=max");
    }
    return QStringLiteral("?");
}

// Names a field's parse rule for the sixth column; IntegerClamped appends clampMin and clampMax,
// so bounds 1 and 10 print "int1..10" as on the Aspep 波特率 line.
QString parseName(const Field &f)
{
    switch (f.parse) {
    case Parse::None: return QStringLiteral("-");
    case Parse::Integer: return QStringLiteral("int");
    case Parse::WholeNumber: return QStringLiteral("whole");
    case Parse::Unsigned32: return QStringLiteral("uint32");
    case Parse::Real: return QStringLiteral("real");
    case Parse::RealTruncated: return QStringLiteral("trunc");
    case Parse::IntegerClamped: return QStringLiteral("int%1..%2").arg(f.clampMin).arg(f.clampMax);
    case Parse::OutputRpm: return QStringLiteral("*G/60");
    case Parse::Segments: return QStringLiteral("segments");
    case Parse::Duration16: return QStringLiteral("ms16");
    case Parse::Duration32: return QStringLiteral("ms32");
    case Parse::Option: return QStringLiteral("option");
    case Parse::AlgorithmOption: return QStringLiteral("algorithm");
    case Parse::OnOff: return QStringLiteral("onoff");
    case Parse::StepperValue: return QStringLiteral("stepper");
    }
    return QStringLiteral("?");
}

// "Card|label|kind|id|format|parse|hint|unit", one line per field.
QStringList describe(const TabSpec &tab)
{
    QStringList out;
    // Fields are flattened in row order and, within a row, in field order, so a row with several
    // fields yields several consecutive lines repeating its card and label.
    for (const Row &r : tab.rows) {
        for (const Field &f : r.fields) {
            QString where;
            // The fourth column says where the value lives: a Parameter prints its id plus "+n"
            // when alsoWrites is 0 or more (id 8 with alsoWrites 10 gives "8+10"), a Preference
            // prints its key, Position prints "position", and any other source, such as a button,
            // prints "-".
            if (f.source == Source::Parameter)
                where = QString::number(f.id) + (f.alsoWrites >= 0 ? QStringLiteral("+%1").arg(f.alsoWrites) : QString());
            else if (f.source == Source::Preference)
                where = QString::fromLatin1(f.prefKey);
            else if (f.source == Source::Position)
                where = QStringLiteral("position");
            else
                where = QStringLiteral("-");
            // The multi-argument arg fills every placeholder in one pass, so a % sequence inside a
            // label or hint is not substituted again; an empty label, hint or unit leaves adjacent
            // bars, as in "Basics||button".
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                       .arg(QString::fromLatin1(cardName(r.card)), QString::fromUtf8(r.label.source),
                            QString::fromLatin1(kindName(f.kind)), where, formatName(f), parseName(f),
                            QString::fromUtf8(f.hint.source), QString::fromUtf8(f.unit.source));
        }
    }
    return out;
}

// Compares a tab's full description with the expected lines in order. The size check is fatal so
// the loop never indexes past either list, and its message dumps every produced line; each
// remaining mismatch is reported with its index.
void expectLines(const TabSpec &tab, const QStringList &expected)
{
    const QStringList got = describe(tab);
    ASSERT_EQ(got.size(), expected.size()) << got.join(u'\n').toStdString();
    for (qsizetype i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "line " << i;
}

// Rows must follow their cards' order, so a card never shows another card's rows.
void expectRowsGroupedInCardOrder(const TabSpec &tab)
{
    // cardIndex only moves forward: rows of one card stay on the same index, and a row whose card
    // lies before the previous row's, or is absent from cards, pushes it to cards.size(). With
    // cards Basics, Interfaces, Zero and rows Basics, Zero, Interfaces, the Zero row leaves it at
    // 2 and the Interfaces row runs it to 3.
    qsizetype cardIndex = 0;
    for (const Row &r : tab.rows) {
        while (cardIndex < tab.cards.size() && tab.cards[cardIndex].card != r.card)
            ++cardIndex;
        ASSERT_LT(cardIndex, tab.cards.size()) << "a row of card " << cardName(r.card) << " is out of order";
    }
}

// Pins the USB motor-parameter tab: three cards in the order Basics, Interfaces, Zero, then every
// field line, so adding, removing or reordering a field, or changing its id, format, parse rule,
// hint or unit, fails here.
TEST(RowTables, motorParametersOverUsb)
{
    const TabSpec &t = motorParamsTab(LinkMode::Usb);
    ASSERT_EQ(t.cards.size(), 3);
    EXPECT_EQ(t.cards[0].card, Card::Basics);
    EXPECT_EQ(t.cards[1].card, Card::Interfaces);
    EXPECT_EQ(t.cards[2].card, Card::Zero);
    expectRowsGroupedInCardOrder(t);
    expectLines(t, {
        "Basics|极对数|stepper|0|intpart|stepper||",
        "Basics|减速比|text|17|fixed2|real|1~100|",
        "Basics|电压范围|text|23|intpart|trunc|最小电压|V",
        "Basics|电压范围|text|22|intpart|trunc|最大电压|V",
        "Basics|最大电流|text|1|plain|real|0~150A|A",
        "Basics|最大限速|text|2|x60/G|*G/60|50~50000RPM|RPM",
        "Basics|校准电流|text|332|plain|real|2~10A|A",
        "Basics|电机校准|status|38|<1|-||",
        "Basics|电机校准|button|-|-|-||",
        "Basics|编码器带宽|text|360|plain|real|编码器带宽|",
        "Basics|驱动温度|switch|420|-|onoff||",
        "Basics|驱动温度|text|421|intpart|trunc|保护温度低限|°C",
        "Basics|驱动温度|text|422|intpart|trunc|保护温度高限|°C",
        "Basics|电机温度|switch|423|-|onoff||",
        "Basics|电机温度|text|424|intpart|trunc|保护温度低限|°C",
        "Basics|电机温度|text|425|intpart|trunc|保护温度上限|°C",
        "Basics|相间电阻|readonly|128|fixed3|-|<1Ω|Ω",
        "Basics|相间电感|readonly|129|fixed6|-|<1H|H",
        "Basics|转矩常数|text|131|fixed5|real|转矩常数|N.m/A",
        "Interfaces|接口类型|dropdown|280|intpart|option||",
        "Interfaces|波特率|text|282|plain|uint32|Baud Rate|",
        "Interfaces|ID|text|283|plain|uint32|从设备CAN ID|",
        "Interfaces|CAN协议|dropdown|281|intpart|option|CAN协议|",
        "Interfaces|120Ω阻抗|switch|284|-|onoff||",
        "Zero|当前零点|display|20|2pi/G|-||",
        "Zero|当前位置|display|position|fixed2|-||",
        "Zero|当前位置|button|-|-|-||",
    });
}

// Pins the LinkMode::Aspep tab, whose cards run Basics, Zero, Interfaces. Ids shared with USB,
// such as 17, 23, 22, 1 and 2, take other format or parse rules here, and the Interfaces card
// opens with two preference-backed fields.
TEST(RowTables, motorParametersOverSerialOrBridge)
{
    const TabSpec &t = motorParamsTab(LinkMode::Aspep);
    ASSERT_EQ(t.cards.size(), 3);
    EXPECT_EQ(t.cards[0].card, Card::Basics);
    EXPECT_EQ(t.cards[1].card, Card::Zero);
    EXPECT_EQ(t.cards[2].card, Card::Interfaces);
    expectRowsGroupedInCardOrder(t);
    expectLines(t, {
        "Basics|极对数|stepper|0|intpart|stepper||",
        "Basics|减速比|text|17|fixed2|whole|1~100|",
        "Basics|额定电压|text|6|plain|int|12~60V|V",
        "Basics|电压范围|text|23|plain|int|最小电压|V",
        "Basics|电压范围|text|22|plain|int|最大电压|V",
        "Basics|最大电流|text|1|plain|int|0~150A|A",
        "Basics|最大限速|text|2|plain|int|50~50000RPM|RPM",
        "Basics|告警温度|text|32|plain|int|25~125°C|°C",
        "Basics|相间电阻|text|128|fixed3|real|<1Ω|Ω",
        "Basics|相间电感|text|129|fixed6|real|<1H|H",
        "Basics|转矩常数|text|131|fixed5|real|转矩常数|N.m/A",
        "Basics|采样电阻|text|132|fixed3|real|Shunt Resistor (<1Ω)|Ω",
        "Basics|相线序|dropdown|37|intpart|option|相线序|",
        "Basics||button|-|-|-||",
        "Basics|第一编码器|status|38|<1|-||",
        "Basics|第一编码器|button|-|-|-||",
        "Basics|第二编码器|status|30|=max|-||",
        "Basics|第二编码器|button|-|-|-||",
        "Zero|当前零点|display|20|2pi/65536|-||",
        "Zero|当前位置|display|position|fixed2|-||",
        "Zero|当前位置|button|-|-|-||",
        "Interfaces|串口|serialport|selectedSerialDevice|-|-||",
        "Interfaces|网桥地址|bridge|bridgeAddress|-|-||",
        "Interfaces|CAN/RS485|dropdown|29|intpart|option||",
        "Interfaces|波特率|text|24|plain|int1..10|1~10|x100Kbps",
        "Interfaces|CAN ID|text|18|plain|int|从设备CAN ID|",
        "Interfaces|CAN MASTER ID|text|19|plain|int|主设备CAN ID|",
        "Interfaces|CAN协议|dropdown|28|intpart|option|CAN协议|",
    });
}

// Only the card count and grouping are asserted directly; each field's card is pinned through the
// first column of the expected lines.
TEST(RowTables, driveOverUsb)
{
    const TabSpec &t = driveTab(LinkMode::Usb);
    ASSERT_EQ(t.cards.size(), 4);
    expectRowsGroupedInCardOrder(t);
    expectLines(t, {
        "Basics|控制模式|dropdown|380|intpart|option||",
        "Basics|输入模式|dropdown|381|intpart|option||",
        "Basics|转动惯量|text|385|fixed2|real|转动惯量|",
        "Basics|速度限制|switch|394|-|onoff||",
        "Basics|速度限制|switch|396|-|onoff||",
        "Basics|速度限制|text|395|x60/G|*G/60|速度限制|RPM",
        "CurrentLoop|控制带宽|text|333|plain|real|控制带宽|",
        "CurrentLoop|Q轴限流|text|334|plain|real|Q轴限流|A",
        "CurrentLoop|斜坡斜率|text|387|fixed3|real|斜坡斜率|N.m/s",
        "SpeedLoop|KP|text|382|fixed3|real|KP|",
        "SpeedLoop|KI|text|383|fixed3|real|KI|",
        "SpeedLoop|斜坡斜率|text|388|fixed3|real|斜坡斜率|R/s^2",
        "PositionLoop|KP|text|384|fixed3|real|KP|",
        "PositionLoop|滤波带宽|text|386|plain|real|Only for input mode of position filter|",
        "PositionLoop|梯形速度限制|text|440|plain|real|Velocity limit for trap traj position control mode|R/s",
        "PositionLoop|梯形加速度限制|text|441|plain|real|Accel limit for trap traj position control mode|R/s^2",
        "PositionLoop|梯形减速度限制|text|442|plain|real|Decel limit for trap traj position control mode|R/s^2",
    });
}

// Five cards whose lines run CurrentLoop, FluxWeakening, SpeedLoop, PositionLoop, Durations; with
// the grouping check this makes cards[2], the one titled with " (RPM)", the SpeedLoop card.
TEST(RowTables, driveOverSerialOrBridge)
{
    const TabSpec &t = driveTab(LinkMode::Aspep);
    ASSERT_EQ(t.cards.size(), 5);
    EXPECT_STREQ(t.cards[2].titleSuffix, " (RPM)");
    expectRowsGroupedInCardOrder(t);
    // Parameter 33 backs two fields: a dropdown using the AlgorithmCode format and AlgorithmOption
    // parse, and an unlabelled text using LowByte and Segments. The Durations fields come from
    // preference keys, parsed as ms16 or ms32.
    expectLines(t, {
        "CurrentLoop|KP|text|8+10|plain|int|KP|/1024",
        "CurrentLoop|KI|text|9+11|plain|int|KI|/16384",
        "FluxWeakening|KP|text|25|plain|int|FW KP|/1024",
        "FluxWeakening|KI|text|26|plain|int|FW KI|/1024",
        "SpeedLoop|KP|text|12|plain|int|KP|/1024",
        "SpeedLoop|KI|text|13|plain|int|KI|/16384",
        "PositionLoop|基于|dropdown|34|intpart|option|Position Loop Over Speed Loop or Current Loop|",
        "PositionLoop|KP|text|14|plain|int|KP|/1024",
        "PositionLoop|KI|text|15|plain|int|KI|/16384",
        "PositionLoop|KD|text|16|plain|int|KD|/16384",
        "PositionLoop|轨迹算法|dropdown|33|&FFFF00|algorithm|Trajectory Algorithm|",
        "PositionLoop||text|33|&FF|segments|分段|分段",
        "Durations|速度|text|speedRampDurationInMs|plain|ms16|速度|ms",
        "Durations|力矩|text|torqueRampDurationInMs|plain|ms16|力矩|ms",
        "Durations|位置|text|posRampDurationInMs|plain|ms32|位置|ms",
    });
}

TEST(RowTables, dropdownOptionsAndButtons)
{
    // Renders options as text=value pairs joined by commas in table order, so each dropdown's
    // option order is pinned too, as with 控制模式 listing 2 before 1.
    const auto options = [](const Field &f) {
        QStringList out;
        for (const Option &o : f.options)
            out << QStringLiteral("%1=%2").arg(QString::fromUtf8(o.text.source)).arg(o.value);
        return out.join(u',');
    };
    // Returns the first field of the given kind among rows whose label matches, searching rows in
    // table order and moving on when a matching row lacks that kind.
    const auto field = [](const TabSpec &t, const char *label, FieldKind kind) -> const Field & {
        for (const Row &r : t.rows)
            if (QString::fromUtf8(r.label.source) == QString::fromUtf8(label))
                for (const Field &f : r.fields)
                    if (f.kind == kind)
                        return f;
        // ADD_FAILURE is non-fatal because fatal gtest assertions need a void-returning function;
        // the static default Field keeps the returned reference valid so the caller's comparison
        // can still run.
        static Field none;
        ADD_FAILURE() << "no " << label;
        return none;
    };
    const TabSpec &mu = motorParamsTab(LinkMode::Usb);
    const TabSpec &ma = motorParamsTab(LinkMode::Aspep);
    const TabSpec &du = driveTab(LinkMode::Usb);
    const TabSpec &da = driveTab(LinkMode::Aspep);
    EXPECT_EQ(options(field(mu, "接口类型", FieldKind::Dropdown)), "CAN=0,RS485=1,脉冲/方向=2,PWM/电压=3");
    EXPECT_EQ(options(field(mu, "CAN协议", FieldKind::Dropdown)), "SIMPLE=1,CANOpen=2");
    // In these cases zeroShowsAs equals the value of the first listed option, or is -1 where 0 is
    // itself an option.
    EXPECT_EQ(field(mu, "CAN协议", FieldKind::Dropdown).zeroShowsAs, 1);
    EXPECT_EQ(options(field(ma, "相线序", FieldKind::Dropdown)), "U/V/W=0,W/V/U=1,V/U/W=2,W/U/V=3,U/W/V=4,V/W/U=5");
    EXPECT_EQ(options(field(ma, "CAN/RS485", FieldKind::Dropdown)), "CAN=0,RS485=1");
    EXPECT_EQ(options(field(ma, "CAN协议", FieldKind::Dropdown)), "Drellwyn=0,MIT=1");
    EXPECT_EQ(field(ma, "CAN协议", FieldKind::Dropdown).zeroShowsAs, -1);
    EXPECT_EQ(options(field(du, "控制模式", FieldKind::Dropdown)), "速度模式=2,力矩模式=1,位置模式=3");
    EXPECT_EQ(field(du, "控制模式", FieldKind::Dropdown).zeroShowsAs, 2);
    EXPECT_EQ(options(field(du, "输入模式", FieldKind::Dropdown)),
              "直接输入=1,速度斜坡=2,位置滤波=3,梯形曲线=5,力矩斜坡=6,MIT运动控制=9");
    EXPECT_EQ(field(du, "输入模式", FieldKind::Dropdown).zeroShowsAs, 1);
    EXPECT_EQ(options(field(da, "基于", FieldKind::Dropdown)), "速度环=0,电流环=1");
    EXPECT_EQ(options(field(da, "轨迹算法", FieldKind::Dropdown)),
              "S-Curve-2=512,S-Curve-3=768,trapezoidal-1=65792,trapezoidal-2=66048,trapezoidal-3=66304");

    // Each button is found by its row's label; the PhaseOrderIdentification button sits in the row
    // with an empty label and is matched with "".
    EXPECT_EQ(field(mu, "电机校准", FieldKind::Button).action, Action::MotorCalibration);
    EXPECT_EQ(field(mu, "当前位置", FieldKind::Button).action, Action::SetZeroUsb);
    EXPECT_EQ(field(ma, "第一编码器", FieldKind::Button).action, Action::FirstEncoderCalibration);
    EXPECT_EQ(field(ma, "第二编码器", FieldKind::Button).action, Action::SecondEncoderReset);
    EXPECT_EQ(field(ma, "", FieldKind::Button).action, Action::PhaseOrderIdentification);
    EXPECT_EQ(field(ma, "当前位置", FieldKind::Button).action, Action::SetZeroAspep);

    // Fields that follow a switch.
    EXPECT_EQ(field(du, "速度限制", FieldKind::Text).enabledBy, 394);
    // Reading the USB motor lines one row per label, rows[8] is 驱动温度, whose switch is 420 and
    // whose text fields 421 and 422 must follow it; adding a row above it moves this index.
    for (const Field &f : mu.rows[8].fields) {
        if (f.kind == FieldKind::Text) {
            EXPECT_EQ(f.enabledBy, 420);
        }
    }
}

TEST(RowTables, texts)
{
    // As the expectations show, false gives the English texts and true the Chinese ones.
    const rv::DwLocalizations en(false);
    const rv::DwLocalizations zh(true);
    // Localised texts come from the table; literal ones are shown as written in every language;
    // the two the table lacks fall back to an English text instead of an empty one.
    EXPECT_EQ(localised("极对数").show(en), QStringLiteral("Pole Pairs"));
    EXPECT_EQ(localised("极对数").show(zh), QStringLiteral("极对数"));
    EXPECT_EQ(literal("CAN ID").show(en), QStringLiteral("CAN ID"));
    EXPECT_EQ(localised("保护开关", "Protection").show(en), QStringLiteral("Protection"));
    EXPECT_EQ(localised("保护开关", "Protection").show(zh), QStringLiteral("保护开关"));

    // Every localised text of every table has an English text.
    for (auto mode : {LinkMode::Usb, LinkMode::Aspep}) {
        for (const TabSpec *t : {&motorParamsTab(mode), &driveTab(mode)}) {
            for (const CardSpec &c : t->cards)
                EXPECT_FALSE(c.title.show(en).isEmpty()) << c.title.source;
            for (const Row &r : t->rows) {
                EXPECT_TRUE(r.label.isEmpty() || !r.label.show(en).isEmpty()) << r.label.source;
                for (const Field &f : r.fields) {
                    for (const UiText &text : {f.hint, f.unit, f.caption})
                        EXPECT_TRUE(text.isEmpty() || !text.show(en).isEmpty()) << text.source;
                    for (const Option &o : f.options)
                        EXPECT_FALSE(o.text.show(en).isEmpty()) << o.text.source;
                }
            }
        }
    }
}

} // namespace
