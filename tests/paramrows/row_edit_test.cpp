// What each field shows and what an edit of it stores, on the default parameter set.
#include "common/preferences.h"
#include "motor/parameter_set.h"
#include "paramrows/row_edit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

using namespace rv::paramrows;
using rv::Number;
using rv::ParameterSet;

namespace {

// The first field of `kind` on the row labelled `label` (the n-th such field with `nth`).
const Field &fieldOf(const TabSpec &tab, const char *label, FieldKind kind, int nth = 0)
{
    // Labels are matched on their source text. nth counts down across matching fields of the asked
    // kind, so nth 1 on the USB voltage-range row returns its second Text field (id 22, after 23).
    for (const Row &r : tab.rows) {
        if (QString::fromUtf8(r.label.source) != QString::fromUtf8(label))
            continue;
        for (const Field &f : r.fields)
            if (f.kind == kind && nth-- == 0)
                return f;
    }
    // A static object, so the returned reference stays valid after a failed lookup and the test
    // can go on.
    static const Field none;
    ADD_FAILURE() << "no field on row " << label;
    return none;
}

// These shortcuts fetch the tab for a link mode: USB or the serial/bridge mode (Aspep).
const TabSpec &motorUsb() { return motorParamsTab(LinkMode::Usb); }
const TabSpec &motorAspep() { return motorParamsTab(LinkMode::Aspep); }
const TabSpec &driveUsb() { return driveTab(LinkMode::Usb); }
const TabSpec &driveAspep() { return driveTab(LinkMode::Aspep); }

// Types `text` into the field: the outcome, with the set changed as the page would change it.
EditOutcome type(const Field &f, const QString &text, ParameterSet &set, rv::Preferences *prefs = nullptr)
{
    // Parses the text and applies the result in the same two steps the page uses. prefs is needed
    // only by preference-backed fields such as the ramp durations.
    return applyEdit(f, editFromText(f, text, set), set, prefs);
}

std::string show(const std::optional<Number> &n)
{
    // Prefixing int or real makes a comparison fail when the kind differs even though the text
    // matches, for example int 24 against real 24.
    return n ? (n->isInteger() ? "int " : "real ") + n->toText().toStdString() : "absent";
}
std::optional<Number> at(const ParameterSet &set, int id)
{
    // An id missing from the set becomes nullopt, which show prints as absent.
    const Number *n = set.get(id);
    return n ? std::optional<Number>(*n) : std::nullopt;
}

TEST(RowEdit, typingStoresWhatTheRowsParseRuleGives)
{
    const struct
    {
        const TabSpec &tab;
        const char *label;
        int nth;
        const char *text;
        int id;
        std::optional<Number> expected; // nothing: the value stays as it was
    } cases[] = {
        // USB max speed: RPM of the output shaft, stored as turns/s of the motor (G = 6).
        {motorUsb(), "最大限速", 0, "600", 2, Number::real(60.0)},
        {motorUsb(), "电压范围", 0, "24.9", 23, Number::integer(24)},
        {motorUsb(), "电压范围", 1, "60.5", 22, Number::integer(60)},
        {motorUsb(), "最大电流", 0, "7", 1, Number::real(7.0)},
        {motorUsb(), "减速比", 0, "6.5", 17, Number::real(6.5)},
        {motorUsb(), "波特率", 0, "1000000", 282, Number::integer(1000000)},
        {motorUsb(), "波特率", 0, "1e6", 282, std::nullopt},
        // USB baud rate and node id are uint32 endpoints: -1 would arrive as 4294967295.
        {motorUsb(), "波特率", 0, "-1", 282, std::nullopt},
        {motorUsb(), "ID", 0, "-1", 283, std::nullopt},
        {motorUsb(), "ID", 0, "4294967295", 283, Number::integer(4294967295LL)},
        {motorUsb(), "ID", 0, "4294967296", 283, std::nullopt},
        // The gear ratio is an int32 over serial/bridge: 6.5 is refused, not cut to 6.
        {motorAspep(), "减速比", 0, "6.5", 17, std::nullopt},
        {motorAspep(), "减速比", 0, "7", 17, Number::integer(7)},
        {motorAspep(), "减速比", 0, "8.00", 17, Number::integer(8)},
        {motorUsb(), "驱动温度", 0, "80.7", 421, Number::integer(80)},
        // Serial/bridge: integers only, reals refused.
        {motorAspep(), "最大电流", 0, "5.5", 1, std::nullopt},
        {motorAspep(), "最大电流", 0, "7", 1, Number::integer(7)},
        {motorAspep(), "最大限速", 0, "3000", 2, Number::integer(3000)},
        {motorAspep(), "相间电阻", 0, "0.25", 128, Number::real(0.25)},
        {motorAspep(), "相间电阻", 0, "0,25", 128, std::nullopt},
        {motorAspep(), "相间电阻", 0, "1e300", 128, std::nullopt},
        {motorAspep(), "CAN ID", 0, "3000000000", 18, std::nullopt},
        {motorAspep(), "CAN ID", 0, "-3", 18, Number::integer(-3)},
        {motorAspep(), "波特率", 0, "0", 24, Number::integer(1)},
        {motorAspep(), "波特率", 0, "25", 24, Number::integer(10)},
        {motorAspep(), "波特率", 0, "abc", 24, std::nullopt},
        {motorAspep(), "波特率", 0, "7", 24, Number::integer(7)},
        // Drive tab.
        {driveUsb(), "速度限制", 0, "120", 395, Number::real(12.0)},
        {driveUsb(), "转动惯量", 0, "0.5", 385, Number::real(0.5)},
        {driveAspep(), "KD", 0, "12", 16, Number::integer(12)},
    };
    // Each case starts from the defaults. An expected value of nothing means the id must keep the
    // value it had before the edit.
    for (const auto &c : cases) {
        ParameterSet set = rv::defaultParameters();
        const std::optional<Number> before = at(set, c.id);
        const Field &f = fieldOf(c.tab, c.label, FieldKind::Text, c.nth);
        const EditOutcome out = type(f, QString::fromUtf8(c.text), set);
        const std::optional<Number> expected = c.expected ? c.expected : before;
        EXPECT_EQ(show(at(set, c.id)), show(expected)) << c.label << " <- " << c.text;
        // stored is true exactly when the case expects a new value.
        EXPECT_EQ(out.stored, c.expected.has_value()) << c.label << " <- " << c.text;
        EXPECT_FALSE(out.refresh) << "a text field never refreshes the page: " << c.label;
        // An unchanged size shows that no edit adds or drops an id.
        EXPECT_EQ(set.size(), rv::defaultParameters().size());
    }
}

// Stored values are set so each display format can be checked. Id 2 = 75 turns/s with G = 6 shows
// 75 / 6 × 60 = 750.00 RPM, and id 395 = 30 shows 300.00. Resistance 0.1234 shows to three places.
TEST(RowEdit, fieldsShowTheRowsFormat)
{
    ParameterSet set = rv::defaultParameters();
    set.insert(2, Number::integer(75));
    set.insert(395, Number::integer(30));
    set.insert(20, Number::integer(16384));
    set.insert(128, Number::real(0.1234));
    set.insert(23, Number::real(24.9));
    // Widened, 2.3f is slightly below 2.3 as a double; the field must still show "2.3".
    set.insert(332, Number::real(static_cast<double>(2.3f)));
    set.insert(333, Number::real(static_cast<double>(0.1f)));
    // Zero position 16384: over serial 16384 / 65536 = 0.25 turn, shown as 1.57 (0.25 × 2π). Over
    // USB 16384 / 6 × 2π gives 17157.28.
    const struct
    {
        const Field &field;
        const char *expected;
    } cases[] = {
        {fieldOf(motorUsb(), "最大限速", FieldKind::Text), "750.00"},
        {fieldOf(driveUsb(), "速度限制", FieldKind::Text), "300.00"},
        {fieldOf(motorUsb(), "减速比", FieldKind::Text), "6.00"},
        {fieldOf(motorUsb(), "电压范围", FieldKind::Text), "24"},
        {fieldOf(motorAspep(), "电压范围", FieldKind::Text), "24.9"},
        {fieldOf(motorAspep(), "相间电阻", FieldKind::Text), "0.123"},
        {fieldOf(motorUsb(), "相间电阻", FieldKind::ReadOnlyText), "0.123"},
        {fieldOf(motorAspep(), "相间电感", FieldKind::Text), "0.000241"},
        {fieldOf(motorAspep(), "转矩常数", FieldKind::Text), "0.09100"},
        {fieldOf(motorAspep(), "最大电流", FieldKind::Text), "5"},
        // Zero: counts of 65536 a turn over serial/bridge, whatever the gear; turns ÷ G over USB.
        {fieldOf(motorAspep(), "当前零点", FieldKind::Display), "1.57"},
        {fieldOf(motorUsb(), "当前零点", FieldKind::Display), "17157.28"},
        {fieldOf(driveAspep(), "", FieldKind::Text), "0"},
        {fieldOf(driveAspep(), "KP", FieldKind::Text), "3393"},
        // A real read as a float32 shows as the single the motor holds, not its widened double.
        {fieldOf(motorUsb(), "校准电流", FieldKind::Text), "2.3"},
        {fieldOf(driveUsb(), "控制带宽", FieldKind::Text), "0.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fieldText(c.field, set), QString::fromUtf8(c.expected)) << c.expected;

    // The display field takes its value from the extra argument rather than the set, and rounds it
    // to two places.
    EXPECT_EQ(fieldText(fieldOf(motorUsb(), "当前位置", FieldKind::Display), set, nullptr, 3.14159), "3.14");

    // A missing resistance shows an empty field.
    set.erase(128);
    EXPECT_EQ(fieldText(fieldOf(motorAspep(), "相间电阻", FieldKind::Text), set), QString());
}

// Fields that divide by the gear ratio (id 17) show nothing when it is 0 and refuse edits. Ids 2
// and 395 keep 4500 and 30.
TEST(RowEdit, aZeroGearRatioShowsAndStoresNothingThatDividesByIt)
{
    ParameterSet set = rv::defaultParameters();
    set.insert(17, Number::integer(0));
    const Field &maxSpeed = fieldOf(motorUsb(), "最大限速", FieldKind::Text);
    const Field &velLimit = fieldOf(driveUsb(), "速度限制", FieldKind::Text);
    EXPECT_EQ(fieldText(maxSpeed, set), QString());
    EXPECT_EQ(fieldText(velLimit, set), QString());
    EXPECT_EQ(fieldText(fieldOf(motorUsb(), "当前零点", FieldKind::Display), set), QString());
    EXPECT_FALSE(type(maxSpeed, QStringLiteral("600"), set).stored);
    EXPECT_FALSE(type(velLimit, QStringLiteral("600"), set).stored);
    EXPECT_EQ(show(at(set, 2)), "int 4500");
    EXPECT_EQ(show(at(set, 395)), "int 30");

    // Typing "0.5" into the gear ratio passes through 0: the speed shows nothing meanwhile.
    const Field &gear = fieldOf(motorUsb(), "减速比", FieldKind::Text);
    type(gear, QStringLiteral("0"), set);
    EXPECT_EQ(fieldText(maxSpeed, set), QString());
    // With G = 0.5 the stored 4500 shows as 4500 / 0.5 × 60 = 540000.00.
    type(gear, QStringLiteral("0.5"), set);
    EXPECT_EQ(fieldText(maxSpeed, set), QStringLiteral("540000.00"));
}

// A stored 0 maps to a shown option without changing the set: 1 for id 281 and 381, 2 for id 380.
// Only an explicit pick writes.
TEST(RowEdit, dropdownsShowTheirOptionAndStoreTheChosenOne)
{
    ParameterSet set = rv::defaultParameters();
    const Field &canProtocol = fieldOf(motorUsb(), "CAN协议", FieldKind::Dropdown);
    const Field &controlMode = fieldOf(driveUsb(), "控制模式", FieldKind::Dropdown);
    const Field &inputMode = fieldOf(driveUsb(), "输入模式", FieldKind::Dropdown);

    // A stored 0 shows as an option but writes nothing until the user picks one.
    set.insert(281, Number::integer(0));
    set.insert(380, Number::integer(0));
    set.insert(381, Number::real(0.0));
    EXPECT_EQ(shownOption(canProtocol, set), 1);
    EXPECT_EQ(shownOption(controlMode, set), 2);
    EXPECT_EQ(shownOption(inputMode, set), 1);
    EXPECT_EQ(show(at(set, 281)), "int 0");

    // Choosing the option already shown still stores it, and the page refreshes.
    const EditOutcome out = applyEdit(canProtocol, editFromOption(canProtocol, 1, set), set, nullptr);
    EXPECT_TRUE(out.stored);
    EXPECT_TRUE(out.refresh);
    EXPECT_EQ(show(at(set, 281)), "int 1");

    // Values read back as reals still match their option.
    set.insert(380, Number::real(3.0));
    // A real 3.0 matches the option coded 3 just as the integer would.
    EXPECT_EQ(shownOption(controlMode, set), 3);
    // A value that matches no option shows the hint.
    set.insert(380, Number::integer(7));
    EXPECT_EQ(shownOption(controlMode, set), std::nullopt);
}

// Id 33 keeps the algorithm in its upper bits and the segment count in its low byte. 768 = 0x300
// with 0 segments; typing 12 gives 780. Choosing 0x10200 (66048) keeps the 12, giving 66060.
TEST(RowEdit, trajectoryAlgorithmAndSegmentsShareOneParameter)
{
    ParameterSet set = rv::defaultParameters(); // 33 = 768: S-Curve-3, 0 segments
    const Field &algorithm = fieldOf(driveAspep(), "轨迹算法", FieldKind::Dropdown);
    const Field &segments = fieldOf(driveAspep(), "", FieldKind::Text);
    EXPECT_EQ(shownOption(algorithm, set), 768);
    EXPECT_EQ(fieldText(segments, set), "0");

    type(segments, QStringLiteral("12"), set);
    EXPECT_EQ(show(at(set, 33)), "int 780");
    applyEdit(algorithm, editFromOption(algorithm, 0x10200, set), set, nullptr);
    EXPECT_EQ(show(at(set, 33)), "int 66060");
    EXPECT_EQ(fieldText(segments, set), "12");

    // 256 and more: the warning, a refresh that restores the field, and nothing stored.
    const EditOutcome big = type(segments, QStringLiteral("300"), set);
    EXPECT_FALSE(big.stored);
    EXPECT_TRUE(big.refresh);
    ASSERT_TRUE(big.warning);
    EXPECT_STREQ(big.warning->source, "必须是小于256的整数");
    EXPECT_EQ(show(at(set, 33)), "int 66060");

    // A negative count does not parse: the algorithm bits are never touched from this field.
    EXPECT_FALSE(type(segments, QStringLiteral("-1"), set).stored);
    EXPECT_EQ(show(at(set, 33)), "int 66060");
    // 255 is the largest count: 66048 + 255 = 66303.
    EXPECT_EQ(type(segments, QStringLiteral("255"), set).stored, true);
    EXPECT_EQ(show(at(set, 33)), "int 66303");

    // A code that matches no option shows the hint.
    set.insert(33, Number::integer(0x400));
    EXPECT_EQ(shownOption(algorithm, set), std::nullopt);
}

// The KP field writes ids 8 and 10, and KI writes 9 and 11. The shown KP comes from 8, so id 10 =
// 4000 is not seen until the field is edited.
TEST(RowEdit, currentLoopGainsWriteTorqueAndFluxAxes)
{
    ParameterSet set = rv::defaultParameters();
    set.insert(10, Number::integer(4000)); // a flux gain that differs stays until edited
    const Field &kp = fieldOf(driveAspep(), "KP", FieldKind::Text);
    EXPECT_EQ(fieldText(kp, set), "3393");
    EXPECT_EQ(show(at(set, 10)), "int 4000");
    type(kp, QStringLiteral("7"), set);
    EXPECT_EQ(show(at(set, 8)), "int 7");
    EXPECT_EQ(show(at(set, 10)), "int 7");
    type(fieldOf(driveAspep(), "KI", FieldKind::Text), QStringLiteral("9"), set);
    EXPECT_EQ(show(at(set, 9)), "int 9");
    EXPECT_EQ(show(at(set, 11)), "int 9");
}

// Switch id 420 gates the lower temperature field. Turning it on stores integer 1 and refreshes,
// and a real 1.0 from preferences also counts as on.
TEST(RowEdit, switchesStatusesAndEnabledFields)
{
    ParameterSet set = rv::defaultParameters();
    const Field &fetSwitch = fieldOf(motorUsb(), "驱动温度", FieldKind::Switch);
    const Field &fetLower = fieldOf(motorUsb(), "驱动温度", FieldKind::Text);
    EXPECT_FALSE(switchIsOn(fetSwitch, set));
    EXPECT_FALSE(fieldEnabled(fetLower, set));
    const EditOutcome out = applyEdit(fetSwitch, editFromSwitch(fetSwitch, true), set, nullptr);
    EXPECT_TRUE(out.refresh);
    EXPECT_EQ(show(at(set, 420)), "int 1");
    EXPECT_TRUE(fieldEnabled(fetLower, set));
    set.insert(420, Number::real(1.0)); // as a preference load gives it
    EXPECT_TRUE(switchIsOn(fetSwitch, set));
    EXPECT_TRUE(fieldEnabled(fetLower, set));

    const Field &secondEnc = fieldOf(motorAspep(), "第二编码器", FieldKind::Status);
    const Field &motorCalib = fieldOf(motorUsb(), "电机校准", FieldKind::Status);
    EXPECT_FALSE(isCalibrated(secondEnc, set));
    set.insert(30, Number::integer(5));
    EXPECT_TRUE(isCalibrated(secondEnc, set));
    // The int32 maximum in id 30 counts as not calibrated, even when held as a real.
    set.insert(30, Number::real(2147483647.0));
    EXPECT_FALSE(isCalibrated(secondEnc, set));
    EXPECT_TRUE(isCalibrated(motorCalib, set));
    // The motor counts as calibrated with the defaults; a real 0.5 in id 38 makes it not.
    set.insert(38, Number::real(0.5));
    EXPECT_FALSE(isCalibrated(motorCalib, set));

    const Field &poles = fieldOf(motorUsb(), "极对数", FieldKind::Stepper);
    EXPECT_EQ(stepperValue(poles, set), 21);
    applyEdit(poles, editFromStepper(poles, 22), set, nullptr);
    EXPECT_EQ(show(at(set, 0)), "int 22");
    // A stepper value beyond int32 is clamped to 2147483647 rather than wrapped.
    applyEdit(poles, editFromStepper(poles, 1LL << 40), set, nullptr);
    EXPECT_EQ(show(at(set, 0)), "int 2147483647");
}

// Editing a field whose id is missing from the set stores nothing, and the key order stays as it
// was.
TEST(RowEdit, anAbsentIdIsNeverAppended)
{
    ParameterSet set = rv::defaultParameters();
    set.erase(128);
    const auto keys = set.keys();
    EXPECT_FALSE(type(fieldOf(motorAspep(), "相间电阻", FieldKind::Text), QStringLiteral("0.2"), set).stored);
    EXPECT_EQ(set.keys(), keys);
}

// Ramp durations go to preference keys, not to the set, and are checked against their wire width.
// Speed allows 0 to 65535, position 0 to 4294967295.
TEST(RowEdit, durationsGoToThePreferencesWithinTheirWireRange)
{
    QTemporaryDir dir;
    rv::Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    ParameterSet set = rv::defaultParameters();
    const Field &speed = fieldOf(driveAspep(), "速度", FieldKind::Text);
    const Field &position = fieldOf(driveAspep(), "位置", FieldKind::Text);
    QList<qint64> written;
    for (const char *typed : {"1", "15", "150", "1500"}) {
        type(speed, QString::fromLatin1(typed), set, &prefs);
        written << *prefs.getInt(QStringLiteral("speedRampDurationInMs"));
    }
    EXPECT_EQ(written, (QList<qint64>{1, 15, 150, 1500}));
    EXPECT_EQ(fieldText(speed, set, &prefs), "1500");

    // Two bytes on the wire for speed and torque, four for position.
    EXPECT_FALSE(type(speed, QStringLiteral("65536"), set, &prefs).stored);
    EXPECT_FALSE(type(speed, QStringLiteral("-1"), set, &prefs).stored);
    // The refused values left the last stored 1500 in place.
    EXPECT_EQ(*prefs.getInt(QStringLiteral("speedRampDurationInMs")), 1500);
    EXPECT_TRUE(type(position, QStringLiteral("4294967295"), set, &prefs).stored);
    EXPECT_FALSE(type(position, QStringLiteral("4294967296"), set, &prefs).stored);
    EXPECT_EQ(*prefs.getInt(QStringLiteral("posRampDurationInMs")), 4294967295LL);
}

// textHoldsValue tells whether a focused field's text still means the held value, so the page can
// leave it untouched. "0." parses to the stored 0, and baud "25" stands for the clamped 10.
TEST(RowEdit, aFocusedFieldIsLeftAloneWhileItsTextStillMeansTheHeldValue)
{
    ParameterSet set = rv::defaultParameters();
    const Field &gear = fieldOf(motorUsb(), "减速比", FieldKind::Text);
    const Field &maxSpeed = fieldOf(motorUsb(), "最大限速", FieldKind::Text);
    const Field &baud = fieldOf(motorAspep(), "波特率", FieldKind::Text);
    const Field &segments = fieldOf(driveAspep(), "", FieldKind::Text);

    type(gear, QStringLiteral("0."), set);
    EXPECT_TRUE(textHoldsValue(gear, u"0.", set));
    type(maxSpeed, QStringLiteral("600"), set);
    // With G at 0 no text can convert, so "600" holds nothing.
    EXPECT_TRUE(textHoldsValue(maxSpeed, u"600", set) == false) << "G is 0 now";
    set.insert(17, Number::integer(6));
    type(maxSpeed, QStringLiteral("600"), set);
    EXPECT_TRUE(textHoldsValue(maxSpeed, u"600", set));
    type(baud, QStringLiteral("25"), set);
    EXPECT_TRUE(textHoldsValue(baud, u"25", set)); // the typed text stays; 10 shows later
    type(segments, QStringLiteral("12"), set);
    EXPECT_TRUE(textHoldsValue(segments, u"12", set));

    // A read that changed the value: the field must show it, or SYNC would send nothing new.
    set.insert(17, Number::real(7.0));
    EXPECT_FALSE(textHoldsValue(gear, u"0.", set));
    set.insert(2, Number::real(61.0));
    EXPECT_FALSE(textHoldsValue(maxSpeed, u"600", set));
}

// Every refused text has an English and a Chinese reason. The last case parses, so it expects an
// empty reason and an edit that is not Nothing.
TEST(RowEdit, aTextThatStoresNothingSaysWhy)
{
    const rv::UiContext english(false);
    const rv::UiContext chinese(true);
    ParameterSet set = rv::defaultParameters();
    const struct
    {
        const Field &field;
        const char *text;
        const char *why;
    } cases[] = {
        {fieldOf(motorAspep(), "CAN ID", FieldKind::Text), "3000000000", "Out of range: -2147483648 ~ 2147483647"},
        {fieldOf(motorAspep(), "CAN ID", FieldKind::Text), "", "Enter a number"},
        {fieldOf(motorAspep(), "CAN ID", FieldKind::Text), "-", "Not a number"},
        {fieldOf(motorAspep(), "最大电流", FieldKind::Text), "5.5", "Whole number expected"},
        {fieldOf(motorAspep(), "减速比", FieldKind::Text), "6.5", "Whole number expected"},
        {fieldOf(motorAspep(), "相间电阻", FieldKind::Text), "0,25", "Not a number"},
        {fieldOf(motorAspep(), "相间电阻", FieldKind::Text), "1e39", "Out of range: -3.4028235e+38 ~ 3.4028235e+38"},
        {fieldOf(motorUsb(), "ID", FieldKind::Text), "-1", "Out of range: 0 ~ 4294967295"},
        {fieldOf(driveAspep(), "", FieldKind::Text), "-3", "Out of range: 0 ~ 255"},
        {fieldOf(driveAspep(), "速度", FieldKind::Text), "70000", "Out of range: 0 ~ 65535"},
        {fieldOf(motorAspep(), "相间电阻", FieldKind::Text), "0.25", ""},
    };
    for (const auto &c : cases) {
        const Edit e = editFromText(c.field, QString::fromUtf8(c.text), set);
        EXPECT_EQ(refusalText(e, english), QString::fromUtf8(c.why)) << c.text;
        // *c.why != 0 is true for every case except the empty expected reason.
        EXPECT_EQ(e.kind == Edit::Kind::Nothing, *c.why != 0) << c.text;
        if (*c.why) {
            EXPECT_FALSE(refusalText(e, chinese).isEmpty()) << "a Chinese reason too: " << c.text;
        }
    }
    // With the gear ratio at 0, the max-speed edit is refused for the conversion, not for its
    // text.
    set.insert(17, Number::integer(0));
    EXPECT_EQ(refusalText(editFromText(fieldOf(motorUsb(), "最大限速", FieldKind::Text), u"600", set), english),
              QStringLiteral("Gear ratio is 0: no conversion"));
}

// A field counts as unsynced when any id it writes differs from the last read. An empty read never
// counts.
TEST(RowEdit, aFieldIsUnsyncedWhileItsParametersDifferFromTheLastRead)
{
    const ParameterSet read = rv::defaultParameters();
    ParameterSet set = read;
    const Field &kp = fieldOf(driveAspep(), "KP", FieldKind::Text);          // writes 8 and 10
    const Field &maxCurrent = fieldOf(motorAspep(), "最大电流", FieldKind::Text);
    const Field &protocol = fieldOf(motorAspep(), "CAN协议", FieldKind::Dropdown);
    const Field &duration = fieldOf(driveAspep(), "速度", FieldKind::Text);

    for (const Field *f : {&kp, &maxCurrent, &protocol, &duration})
        EXPECT_FALSE(fieldUnsynced(*f, set, read));
    EXPECT_FALSE(fieldUnsynced(maxCurrent, set, ParameterSet{})) << "nothing read yet: nothing to compare with";

    set.insert(10, Number::integer(7));
    EXPECT_TRUE(fieldUnsynced(kp, set, read)) << "the flux-axis gain the row also writes";
    set.insert(1, Number::real(5.0));
    // Equality is by value across kinds: real 5.0 matches the integer 5 read.
    EXPECT_FALSE(fieldUnsynced(maxCurrent, set, read)) << "5.0 is the 5 the motor holds";
    set.insert(1, Number::integer(9));
    EXPECT_TRUE(fieldUnsynced(maxCurrent, set, read));
    set.insert(28, Number::integer(1));
    EXPECT_TRUE(fieldUnsynced(protocol, set, read));
    // The duration lives in preferences, so a changed set never marks it.
    EXPECT_FALSE(fieldUnsynced(duration, set, read)) << "a preference is never sent by SYNC";
}

// The names follow the tab's row order, id 22 before 18. The refusal message joins them with
// commas after its fixed lead-in.
TEST(RowEdit, syncRefusalNamesTheFields)
{
    const rv::UiContext english(false);
    const TabSpec &tab = motorAspep();
    QStringList names;
    for (const Row &r : tab.rows)
        for (const Field &f : r.fields)
            if (f.kind == FieldKind::Text && (f.id == 18 || f.id == 22))
                names << fieldName(r, f, english);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Voltage Limit (Max Voltage)"), QStringLiteral("CAN ID")}));
    EXPECT_EQ(syncRefusalText(names, english), QStringLiteral("Invalid values, nothing sent: Voltage Limit (Max Voltage), CAN ID"));
    // The segment field is on the last row of the position-loop card. Its name is the localised
    // source string, since the row has an empty label.
    const Row segments = driveAspep().rowsOf(Card::PositionLoop).back();
    EXPECT_EQ(fieldName(segments, segments.fields[0], english), rv::UiContext(false).toLocal(QStringLiteral("分段")));
}

// "2.3" matches the held 2.3f because the comparison is made at single precision, while "2.31"
// does not.
TEST(RowEdit, aRealTypedAsTheMotorHoldsItStandsForTheHeldValue)
{
    ParameterSet set = rv::defaultParameters();
    set.insert(332, Number::real(static_cast<double>(2.3f)));
    const Field &calibration = fieldOf(motorUsb(), "校准电流", FieldKind::Text);
    EXPECT_TRUE(textHoldsValue(calibration, u"2.3", set)) << "2.3 is the single the motor holds";
    EXPECT_FALSE(textHoldsValue(calibration, u"2.31", set));
}

} // namespace
