/*
 * Tests the comparison of a parameter file against values read from a motor, the plan of which
 * values to write, the parsing of parameter keys, and the text that says where a snapshot came
 * from. Most tests take defaultParameters() as the motor's values and a copy changed at a few ids
 * as the file, so any row or plan entry beyond those ids shows a fault in the code under test.
 * compareOverCatalogue gives one CompareRow per catalogue entry, plus one per extra file id.
 * planApply sorts differences by link and by an optional list of named ids into write, heldBack,
 * outOfRange, notInFile and notOnThisLink.
 */
#include "motor/parameter_transfer.h"

#include "motor/parameter_catalogue.h"
#include "motor/parameter_snapshots.h"

#include <gtest/gtest.h>

using namespace rv;

namespace {

// Linear search by id that returns null when no row matches, so the caller's ASSERT_TRUE ends that
// case instead of dereferencing; the pointer is only valid while rows lives.
const CompareRow *rowOf(const std::vector<CompareRow> &rows, int id)
{
    for (const CompareRow &row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

} // namespace

TEST(ParameterTransfer, everyCatalogueParameterGetsOneRowComparedById)
{
    // The motor read, and a file that mostly agrees with it.
    const ParameterSet motor = defaultParameters();
    struct Case
    {
        const char *what;
        bool usb;
        int id;
        std::optional<Number> fileValue; // nothing: the file lacks the id
        CompareState expected;
    };
    // Equality is by numeric value, not by how the number is written: id 1 given as real 5.0 is
    // Same. Availability on the link is decided before the value: id 282 with the same value is
    // NotOnThisLink over serial but Differ over USB. 4294967296 is 2^32, past every 32-bit range.
    const Case cases[] = {
        {"same value", false, 0, Number::integer(21), CompareState::Same},
        {"same as float32", false, 128, Number::real(0.1), CompareState::Same},
        {"integer written as real", false, 1, Number::real(5.0), CompareState::Same},
        {"differs", false, 17, Number::integer(8), CompareState::Differ},
        {"real differs", false, 131, Number::real(0.2), CompareState::Differ},
        {"missing key", false, 2, std::nullopt, CompareState::MissingInFile},
        {"high id over serial", false, 282, Number::integer(250000), CompareState::NotOnThisLink},
        {"high id over usb", true, 282, Number::integer(250000), CompareState::Differ},
        {"no endpoint over usb", true, 4, Number::integer(1), CompareState::NotOnThisLink},
        {"endpoint a later id stands for", true, 18, Number::integer(3), CompareState::NotOnThisLink},
        {"int32 overflow", false, 7, Number::integer(4294967296), CompareState::OutOfRange},
        {"fraction for an integer", false, 3, Number::real(1024.5), CompareState::OutOfRange},
        {"negative for a uint32 endpoint", true, 283, Number::integer(-1), CompareState::OutOfRange},
        {"beyond float32", false, 130, Number::real(1e300), CompareState::OutOfRange},
        {"bool endpoint takes 0 or 1", true, 257, Number::integer(2), CompareState::OutOfRange},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an exact copy of the motor, so c.id is the only id whose row can
        // differ.
        ParameterSet file = motor;
        if (c.fileValue)
            file.at(c.id) = *c.fileValue;
        else
            file.erase(c.id);
        const auto rows = compareOverCatalogue(motor, file, c.usb);
        // The row count stays kParameterCount even when the file lacks the id, because rows follow
        // the catalogue, not the file.
        EXPECT_EQ(rows.size(), kParameterCount);
        const CompareRow *row = rowOf(rows, c.id);
        ASSERT_TRUE(row);
        // Streams the state's text so that a failure names the state in words, not as an enum
        // value.
        EXPECT_EQ(row->state, c.expected) << compareStateText(row->state).toStdString();
        EXPECT_EQ(row->key, parameterKey(c.id));
        EXPECT_EQ(row->defaultValue, findParameter(c.id)->defaultValue.toNumber());
        // The value is shown as the file has it, never clamped to something that fits.
        EXPECT_EQ(row->file, c.fileValue);
        // Every other row agrees.
        for (const CompareRow &other : rows) {
            // Rows that are NotOnThisLink are skipped because each link leaves some catalogue ids
            // out whatever their values.
            if (other.id != c.id && other.state != CompareState::NotOnThisLink)
                EXPECT_EQ(other.state, CompareState::Same) << other.id;
        }
    }
}

TEST(ParameterTransfer, idsOutsideTheCatalogueAreShownAsNotOnThisLink)
{
    ParameterSet file = defaultParameters();
    // Id 999 is not in the catalogue, so it can only come from the file.
    file.insert(999, Number::integer(1));
    const auto rows = compareOverCatalogue(defaultParameters(), file, true);
    // The extra id adds one row after all the catalogue rows, which is why rows.back() is checked.
    ASSERT_EQ(rows.size(), kParameterCount + 1);
    EXPECT_EQ(rows.back().id, 999);
    // An id with no catalogue entry is keyed by its decimal number.
    EXPECT_EQ(rows.back().key, QStringLiteral("999"));
    EXPECT_EQ(rows.back().state, CompareState::NotOnThisLink);
    // The motor set has no value for 999, so the row's motor value stays empty, and the state is
    // NotOnThisLink even over USB.
    EXPECT_FALSE(rows.back().motor);
}

TEST(ParameterTransfer, perMotorValuesAreAppliedOnlyWhenNamedOneByOne)
{
    const ParameterSet motor = defaultParameters();
    ParameterSet file = motor; // another motor of the same model: zero, node id and resistance differ
    file.at(17) = Number::integer(8);
    file.at(20) = Number::integer(12345);
    file.at(18) = Number::integer(7);
    file.at(128) = Number::real(0.35);
    file.at(12) = Number::integer(1200);

    struct Case
    {
        const char *what;
        std::optional<QList<int>> only;
        QList<int> written;
        QList<int> heldBack;
    };
    // With no names, 12 and 17 are written while the differing per-motor ids 18, 20 and 128 are
    // held back. Naming 17 and 20 writes both, so naming overrides the hold. A named id whose
    // value already matches yields no write.
    const Case cases[] = {
        {"everything the file differs in", std::nullopt, {12, 17}, {18, 20, 128}},
        {"named ones only", QList<int>{17, 20}, {17, 20}, {}},
        {"a same value named changes nothing", QList<int>{0}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ApplyPlan plan = planApply(motor, file, false, c.only);
        QList<int> written;
        // Collects write ids in plan order; comparing to a QList checks that order as well as the
        // members.
        for (const ParameterDifference &d : plan.write)
            written << d.id;
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(plan.heldBack, c.heldBack);
        EXPECT_TRUE(plan.outOfRange.isEmpty());
    }
}

TEST(ParameterTransfer, applyPlanRefusesWhatTheWireCannotCarryAndLeavesOtherLinksIdsAlone)
{
    const ParameterSet motor = defaultParameters();
    ParameterSet file = motor;
    file.at(7) = Number::integer(4294967296);  // not an int32
    file.at(282) = Number::integer(250000);    // USB only
    file.at(13) = Number::integer(800);
    file.at(20) = Number::real(0.5);           // per-motor, yet a value no motor holds: the file is suspect
    const ApplyPlan all = planApply(motor, file, false, std::nullopt);
    // Id 20 is refused as out of range, not held back: a per-motor id with an unfit value is
    // rejected outright.
    EXPECT_EQ(all.outOfRange, (QList<int>{7, 20}));
    // Over serial the file's USB-only ids all stay behind, and nothing else does.
    EXPECT_TRUE(all.notOnThisLink.contains(282));
    for (int id : all.notOnThisLink)
        EXPECT_GE(id, 256);
    // Only 13 remains: 7 and 20 are refused, 282 stays behind on serial, and every other value
    // matches the motor.
    ASSERT_EQ(all.write.size(), 1u);
    EXPECT_EQ(all.write.front().id, 13);

    // Naming leaves the rest out, a named per-motor value that does not fit is refused, and an id
    // the file lacks is said.
    ParameterSet partial = file;
    // Removes id 2 so that naming it shows how a named id the file lacks is reported.
    partial.erase(2);
    const ApplyPlan named = planApply(motor, partial, false, QList<int>{13, 20, 2});
    EXPECT_EQ(named.outOfRange, QList<int>{20});
    EXPECT_EQ(named.notInFile, QList<int>{2});
    // Only named ids are considered, so 282, though it differs and is USB-only, is not reported
    // here.
    EXPECT_TRUE(named.notOnThisLink.isEmpty());
}

TEST(ParameterTransfer, keysAreCatalogueNamesOrIds)
{
    QString error;
    // Names and decimal ids may be mixed, and the space before 20 is ignored.
    EXPECT_EQ(parseParameterKeys(QStringLiteral("GearRatio,pidspeedkpdefault, 20"), &error),
              (QList<int>{17, 12, 20}));
    EXPECT_FALSE(parseParameterKeys(QStringLiteral("GearRatio,Nonsense"), &error));
    // On an unknown key the call gives no list, and the error names that key.
    EXPECT_TRUE(error.contains(QStringLiteral("Nonsense")));
    EXPECT_FALSE(parseParameterKeys(QStringLiteral("NULLDATAID"), &error)); // not unique: named by its id
    EXPECT_EQ(parseParameterKeys(QStringLiteral("38"), &error), QList<int>{38});
    // Id 38 is keyed by its number, so the key written out for it parses back to 38.
    EXPECT_EQ(parameterKey(38), QStringLiteral("38"));
}

TEST(ParameterTransfer, sourceDifferenceSaysWhatIsNotThisMotor)
{
    const SnapshotSource motor{QStringLiteral("Drellwyn / RV-60"), QStringLiteral("2.4.1"), QStringLiteral("usb")};
    // Identical sources give an empty string, and a link that differs alone (usb against serial)
    // is not a difference.
    EXPECT_EQ(sourceDifference(motor, motor), QString());
    EXPECT_EQ(sourceDifference({motor.identification, motor.firmware, QStringLiteral("serial")}, motor), QString());
    // Each mismatching field is listed with this motor's value in parentheses, so a maintainer
    // changing the wording must change this text.
    EXPECT_EQ(sourceDifference({QStringLiteral("Drellwyn / RV-80"), QStringLiteral("2.3.0"), {}}, motor),
              QStringLiteral("another motor: Drellwyn / RV-80 (this one: Drellwyn / RV-60), firmware 2.3.0 (this one: 2.4.1)"));
    // A source with no identification or firmware gets fixed text instead of a field-by-field
    // comparison.
    EXPECT_EQ(sourceDifference({}, motor), QStringLiteral("no record of the motor it came from"));
}
