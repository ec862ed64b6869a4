// The compare view's decisions over the catalogue: how each reference value stands against the
// motor's, what the filter and the search leave, what may be ticked, what Apply and Undo write.
#include "paramrows/parameter_compare.h"

#include "motor/parameter_catalogue.h"
#include "motor/parameter_set.h"

#include <gtest/gtest.h>

using namespace rv;
using rv::paramrows::CompareLine;
using rv::paramrows::CompareMotor;
using rv::paramrows::ParameterCompare;
using rv::paramrows::compareValueText;

namespace {

// A motor that holds the catalogue's defaults, as a read of the link gives them back.
CompareMotor defaultsMotor(bool usb)
{
    CompareMotor m;
    m.usbMode = usb;
    for (const auto &[id, value] : defaultParameters()) {
        if (!usb && id >= 256)
            continue; // a serial/bridge read has no answer for them
        m.read.insert(id, value);
    }
    return m;
}

std::string stateName(CompareState s)
{
    return compareStateText(s).toStdString();
}

} // namespace

TEST(ParameterCompare, eachReferenceValueStandsAgainstTheMotorByIdOverBothLinks)
{
    struct Case
    {
        const char *what;
        bool usb;
        int id;
        std::optional<Number> reference; // nothing: the file lacks the key
        CompareState state;
        bool tickedByAll; // "select differing" ticks it
    };
    const Case cases[] = {
        {"same integer", false, 1, Number::integer(5), CompareState::Same, false},
        {"integral real for an int32 id", false, 1, Number::real(5.0), CompareState::Same, false},
        {"float32 equal real", false, 131, Number::real(0.091), CompareState::Same, false},
        {"differs", false, 1, Number::integer(7), CompareState::Differ, true},
        {"differing real", false, 131, Number::real(0.25), CompareState::Differ, true},
        {"per-motor phase resistance", false, 128, Number::real(0.25), CompareState::Differ, false},
        {"missing key", false, 3, std::nullopt, CompareState::MissingInFile, false},
        {"int32 overflow", false, 2, Number::integer(3000000000LL), CompareState::OutOfRange, false},
        {"fraction for an int32 id", false, 2, Number::real(4500.5), CompareState::OutOfRange, false},
        {"beyond float32", false, 131, Number::real(1e300), CompareState::OutOfRange, false},
        {"USB id over serial/bridge", false, 282, Number::integer(250000), CompareState::NotOnThisLink, false},
        {"id outside the catalogue", false, 200, Number::integer(1), CompareState::NotOnThisLink, false},
        {"per-motor zero position", false, 20, Number::integer(1234), CompareState::Differ, false},
        {"per-motor second encoder", false, 30, Number::integer(77), CompareState::Differ, false},
        {"USB differs", true, 282, Number::integer(250000), CompareState::Differ, true},
        {"USB id without endpoint", true, 4, Number::integer(1), CompareState::NotOnThisLink, false},
        {"USB uint8 endpoint takes no 300", true, 281, Number::integer(300), CompareState::OutOfRange, false},
        // 19 and 18 share one endpoint over USB: the later id of the set is the one written.
        {"USB endpoint written through a later id", true, 18, Number::integer(9), CompareState::NotOnThisLink, false},
        {"USB node id, the last of three ids on its endpoint", true, 283, Number::integer(5), CompareState::Differ, false},
        {"USB differing real", true, 131, Number::real(0.25), CompareState::Differ, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ParameterCompare model(UiContext(false));
        model.setMotor(defaultsMotor(c.usb));
        ParameterSet reference = defaultParameters();
        if (c.reference)
            reference.insert(c.id, *c.reference);
        else
            reference.erase(c.id);
        model.setReference(reference);
        const CompareLine *row = model.row(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(stateName(row->state), stateName(c.state));
        EXPECT_EQ(row->tickable(), c.state == CompareState::Differ);
        // The reference value is shown as it is, refused or not.
        EXPECT_EQ(compareValueText(row->reference), compareValueText(c.reference));

        const QList<int> leftOut = model.tickAllDiffering();
        EXPECT_EQ(model.tickedIds(), c.tickedByAll ? QList<int>{c.id} : QList<int>{});
        EXPECT_EQ(leftOut, row->tickable() && !c.tickedByAll ? QList<int>{c.id} : QList<int>{});
        // One by one, any row that can be written can be ticked, a per-motor one too.
        EXPECT_EQ(model.setTicked(c.id, true), row->tickable());
        EXPECT_EQ(model.row(c.id)->ticked, row->tickable());
        // Apply asks for exactly the ticked rows, with the reference's value.
        const auto request = model.applyRequest();
        ASSERT_EQ(request.size(), row->tickable() ? 1u : 0u);
        if (!request.empty()) {
            EXPECT_EQ(request.front().id, c.id);
            EXPECT_EQ(request.front().fileValue, *c.reference);
        }
    }
}

TEST(ParameterCompare, namesUnitsAndDefaultsComeFromThePageTablesOfTheLinkMode)
{
    struct Case
    {
        bool usb;
        bool chinese;
        int id;
        const char *name;
        const char *unit;
    };
    const Case cases[] = {
        {false, false, 1, "Max Current", "A"},
        {false, true, 1, "最大电流", "A"},
        {false, false, 131, "Torque Const", "N.m/A"},
        // A label on several cards is led by its card; a value written along with another is named by its key.
        {false, false, 12, "SPEED LOOP · KP", "/1024"},
        {false, false, 10, "CURRENT LOOP · KP · PidFluxKpDefault", "/1024"},
        // A converted field (turns per second shown as RPM over USB): the stored value has no unit shown.
        {true, false, 2, "Max Speed", ""},
        // An id no row shows keeps its program name.
        {false, false, 21, "LastPosition", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ParameterCompare model(UiContext(c.chinese));
        model.setMotor(defaultsMotor(c.usb));
        const CompareLine *row = model.row(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, QString::fromUtf8(c.name));
        EXPECT_EQ(row->unit, QString::fromUtf8(c.unit));
        EXPECT_EQ(row->key, QString::fromLatin1(findParameter(c.id)->name));
        ASSERT_TRUE(row->defaultValue);
        EXPECT_EQ(*row->defaultValue, findParameter(c.id)->defaultValue.toNumber());
    }
}

TEST(ParameterCompare, filterAndSearchLeaveTheRowsAskedFor)
{
    ParameterCompare model(UiContext(false));
    CompareMotor motor = defaultsMotor(false);
    motor.read.insert(0, Number::integer(14)); // the default table says 21
    model.setMotor(motor);
    ParameterSet reference = defaultParameters();
    reference.insert(1, Number::integer(7));
    reference.insert(2, Number::integer(3000000000LL));
    reference.insert(256, Number::integer(50));
    reference.erase(3);
    model.setReference(reference);
    EXPECT_TRUE(model.row(0)->defaultDiffers);
    EXPECT_FALSE(model.row(1)->defaultDiffers);

    struct Case
    {
        bool only;
        const char *search;
        QList<int> ids;
    };
    const Case cases[] = {
        // Differences: the one to write, the one refused, and 0 that the motor holds apart from the file too.
        {true, "", {0, 1, 2}},
        {true, "current", {1}},
        {false, "nominalcurr", {1}},
        {false, "256", {256}},
        {false, "max spe", {2}},
        {true, "no such text", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        model.setOnlyDifferences(c.only);
        model.setSearch(QString::fromUtf8(c.search));
        QList<int> ids = model.visibleIds();
        if (c.only) {
            EXPECT_EQ(ids, c.ids);
        } else {
            EXPECT_TRUE(std::all_of(c.ids.begin(), c.ids.end(), [&](int id) { return ids.contains(id); }));
            EXPECT_EQ(ids.contains(256), QByteArray(c.search) == "256");
        }
    }
    // Without a filter and search, every row of the read and of the file.
    model.setOnlyDifferences(false);
    model.setSearch({});
    EXPECT_EQ(model.visibleIds().size(), model.rows().size());
    EXPECT_TRUE(model.visibleIds().contains(256));
}

TEST(ParameterCompare, undoWritesBackExactlyTheWrittenIdsToTheirEarlierValues)
{
    ParameterCompare model(UiContext(false));
    CompareMotor motor = defaultsMotor(false);
    model.setMotor(motor);
    ParameterSet reference = defaultParameters();
    reference.insert(1, Number::integer(7));
    reference.insert(12, Number::integer(1500));
    reference.insert(131, Number::real(0.25));
    model.setReference(reference);
    model.tickAllDiffering();
    ASSERT_EQ(model.tickedIds(), (QList<int>{1, 12, 131}));
    model.setTicked(12, false);
    const auto request = model.applyRequest();
    ASSERT_EQ(request.size(), 2u);

    // The motor took only id 1 of the two (what went out is what the write reports).
    ParameterSet written;
    written.insert(1, Number::integer(7));
    model.applied(request, written);
    motor.read.insert(1, Number::integer(7));
    model.setMotor(motor);
    // The row written is the same now and loses its tick; the one refused keeps it.
    EXPECT_EQ(model.tickedIds(), (QList<int>{131}));

    ASSERT_TRUE(model.canUndo());
    const auto undo = model.undoRequest();
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo.front().id, 1);
    EXPECT_EQ(undo.front().fileValue, Number::integer(5));
    model.clearUndo();
    EXPECT_FALSE(model.canUndo());
    EXPECT_TRUE(model.undoRequest().empty());

    // A new reference drops every tick.
    model.setReference(reference);
    EXPECT_TRUE(model.tickedIds().isEmpty());
}

TEST(ParameterCompare, editsNotYetSentOnThePageAreNamed)
{
    ParameterCompare model(UiContext(false));
    const CompareMotor motor = defaultsMotor(false);
    model.setMotor(motor);
    ParameterSet page = defaultParameters();
    EXPECT_TRUE(model.unsentEdits(page).isEmpty());
    page.insert(7, Number::integer(20000));
    page.insert(256, Number::integer(5)); // the serial/bridge link never writes it
    EXPECT_EQ(model.unsentEdits(page), QList<int>{7});
}
