/*
 * Tests how a parameter set is kept in the preferences file and how edits are tracked around reads
 * from the motor. A fixture gives each test its own INI file and a fresh log.
 * loadParametersFromPrefs fills an existing set in place, in set order, and stops at the first
 * text that is no number. storeParametersToPrefs writes every parameter in serial mode, or only
 * the family from 256 in USB mode. changeSet, unsyncedEdits and restoreUnsyncedEdits compare
 * values as numbers. exportText prints a set in the map form the file parser reads.
 */
#include "common/preferences.h"
#include "motor/parameter_catalogue.h"
#include "motor/parameter_set.h"
#include "motor_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using rv::Number;
using rv::ParameterSet;
using rv::Preferences;

namespace {

// A preferences store in its own temporary file, optionally seeded with raw INI lines the way a
// damaged or hand-edited file would hold them.
class StoredParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("rotavisor.ini"));
        // Clearing the log lets logContains see only this test's messages.
        rv::test::freshLog();
    }

    // Opening write-only truncates the file, so each seed replaces whatever an earlier seed left.
    void seed(const QByteArray &generalSection)
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\n" + generalSection);
    }

    // Every call builds a new Preferences on the same path. Opening again after a store therefore
    // shows what reached the file.
    std::unique_ptr<Preferences> open() const { return std::make_unique<Preferences>(m_path); }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(StoredParameters, absentKeysKeepTheDefaults)
{
    auto set = rv::defaultParameters();
    const auto result = rv::loadParametersFromPrefs(set, *open());
    EXPECT_EQ(result.loaded, 0);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(set, rv::defaultParameters());
}

// Integer ids keep a real that has a fraction, but turn an integral real into an integer. Real ids
// always read as reals. NaN is accepted for a real id.
TEST_F(StoredParameters, storedTextsReplaceDefaultsInPlaceWithTheirIdsKind)
{
    seed("PolePairNum=12.5\n"       // a real for an integer id is kept as the real
         "NominalCurrent=7\n"
         "MaxSpeedRpm=3000.0\n"     // an integral real becomes an integer
         "EncoderPpr=\" -4096 \"\n" // blanks around the number are fine
         "SecondEncDiff=-1\n"
         "RS=0.25\n"
         "AmplificationGain=10\n"   // real ids read as reals, even from integer digits
         "TorqueConstant=0.09099999815225601\n"
         "BrakeResistance=50\n"
         "VelGain=1e-7\n"
         "TrapTrajDecelLimit=NaN\n");
    auto set = rv::defaultParameters();
    const auto result = rv::loadParametersFromPrefs(set, *open());
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.loaded, 11);

    const struct
    {
        int id;
        Number expected;
    } cases[] = {
        {0, Number::real(12.5)},
        {1, Number::integer(7)},
        {2, Number::integer(3000)},
        {3, Number::integer(-4096)},
        {30, Number::integer(-1)},
        {128, Number::real(0.25)},
        {133, Number::real(10.0)},
        {131, Number::real(0.09099999815225601)},
        {256, Number::real(50.0)},
        {382, Number::real(1e-7)},
        {442, Number::real(std::nan(""))},
        {6, Number::integer(24)}, // untouched
    };
    for (const auto &c : cases)
        EXPECT_EQ(*set.get(c.id), c.expected) << c.id << " holds " << set.get(c.id)->toText().toStdString();
    // The keys keep their order, so loading replaces values in place and neither reorders nor
    // appends.
    EXPECT_EQ(set.keys(), rv::defaultParameters().keys());
}

TEST_F(StoredParameters, firstTextThatIsNoNumberStopsLoadingAndIsKeptInTheStore)
{
    seed("PolePairNum=3\n"
         "NominalCurrent=abc\n"
         "MaxSpeedRpm=9\n"
         "RS=0.5\n");
    auto set = rv::defaultParameters();
    const auto prefs = open();
    const auto result = rv::loadParametersFromPrefs(set, *prefs);

    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.stoppedAtKey, QStringLiteral("NominalCurrent"));
    EXPECT_EQ(result.loaded, 1);
    // Loading goes in set order. Id 0 is taken, id 1 stops the run with loaded at 1, and every
    // later id keeps its default.
    EXPECT_EQ(*set.get(0), Number::integer(3));    // before it: loaded
    EXPECT_EQ(*set.get(1), Number::integer(5));    // it: default
    EXPECT_EQ(*set.get(2), Number::integer(4500)); // after it: defaults
    EXPECT_EQ(*set.get(128), Number::real(0.1));
    // The bad text is left in the store, not erased or overwritten.
    EXPECT_EQ(prefs->getString(QStringLiteral("NominalCurrent")), QStringLiteral("abc"));
    EXPECT_TRUE(rv::test::logContains(QStringLiteral("NominalCurrent = \"abc\" is not a number")));
}

TEST_F(StoredParameters, textsThatStopTheLoading)
{
    const struct
    {
        const char *line;
        const char *why;
    } cases[] = {
        {"PolePairNum=NaN\n", "not a finite number for an integer id"},
        {"PolePairNum=Infinity\n", "not a finite number for an integer id"},
        {"PolePairNum=1.2.3\n", "two points"},
        {"PolePairNum=-\n", "a lone sign"},
        {"PolePairNum=\n", "empty"},
        {"PolePairNum=0x10\n", "hexadecimal"},
        {"RS=abc\n", "letters for a real id"},
        {"PolePairNum=1,5\n", "a decimal comma (the INI layer reads it as a list)"},
        {"RS=0,25\n", "a decimal comma for a real id"},
    };
    // Each case seeds only the key that stops the loading, so the whole set must come back equal
    // to the defaults.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        seed(c.line);
        auto set = rv::defaultParameters();
        EXPECT_TRUE(rv::loadParametersFromPrefs(set, *open()).stopped);
        EXPECT_EQ(set, rv::defaultParameters());
    }
}

TEST_F(StoredParameters, storingInAspepModeWritesEveryParameterInTextForm)
{
    auto set = rv::defaultParameters();
    set.insert(131, Number::real(static_cast<double>(0.091f)));
    set.insert(0, Number::integer(14));
    rv::storeParametersToPrefs(set, *open(), false);

    const auto prefs = open(); // what reached the file
    // The serial mode writes all 104 keys, including NULLDATAID for id 38.
    EXPECT_EQ(prefs->keys().size(), 104);
    const struct
    {
        const char *key;
        const char *text;
    } cases[] = {
        {"PolePairNum", "14"},
        {"SecondEncDiff", "2147483647"},
        {"NULLDATAID", "1"},
        {"LS", "0.000241"},
        {"VoltageConstant", "4.0"},
        {"TorqueConstant", "0.09099999815225601"},
        {"AmplificationGain", "10"},
        {"DcMaxNegativeCurrent", "-10"},
        {"TrapTrajVelLimit", "2.0"},
    };
    // A float-rounded value prints with all its digits, and a real keeps its point ("4.0"). An
    // integer such as id 133's 10 prints without one.
    for (const auto &c : cases)
        EXPECT_EQ(prefs->getString(QString::fromLatin1(c.key)), QString::fromLatin1(c.text)) << c.key;
}

TEST_F(StoredParameters, storingInUsbModeLeavesTheAspepParametersAlone)
{
    seed("PolePairNum=7\nRS=0.3\n");
    auto set = rv::defaultParameters();
    set.insert(256, Number::real(42.5));
    rv::storeParametersToPrefs(set, *open(), true);

    const auto prefs = open();
    // The 60 keys of the family from 256, plus the two seeded keys, which the USB mode leaves as
    // they were.
    EXPECT_EQ(prefs->keys().size(), 60 + 2);
    EXPECT_EQ(prefs->getString(QStringLiteral("PolePairNum")), QStringLiteral("7"));
    EXPECT_EQ(prefs->getString(QStringLiteral("RS")), QStringLiteral("0.3"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("NULLDATAID")));
    EXPECT_EQ(prefs->getString(QStringLiteral("BrakeResistance")), QStringLiteral("42.5"));
    EXPECT_EQ(prefs->getString(QStringLiteral("TrapTrajDecelLimit")), QStringLiteral("0.5"));
}

TEST_F(StoredParameters, storedSetLoadsBackWithRealIdsAsReals)
{
    auto edited = rv::defaultParameters();
    edited.insert(129, Number::real(static_cast<double>(0.000241f)));
    edited.insert(17, Number::integer(-3));
    edited.insert(393, Number::real(1e21));
    rv::storeParametersToPrefs(edited, *open(), false);

    auto loaded = rv::defaultParameters();
    EXPECT_EQ(rv::loadParametersFromPrefs(loaded, *open()).loaded, 104);
    for (const auto &[id, value] : edited) {
        SCOPED_TRACE(id);
        // Ids below 128 load back as stored. Ids from 128 load back as reals of the same value, so
        // id 393's integer 1024 default returns as 1024.0.
        const Number expected = id < 128 ? value : Number::real(value.toDouble());
        EXPECT_EQ(*loaded.get(id), expected) << loaded.get(id)->toText().toStdString();
    }
}

TEST(ChangeSet, editingOneValueSendsExactlyThatEntry)
{
    const auto retrieved = rv::defaultParameters();
    auto parameters = retrieved;
    parameters.insert(17, Number::integer(8));
    // The third argument picks USB (true) or serial (false). Only ids whose value differs from the
    // read are returned.
    const auto changes = rv::changeSet(parameters, retrieved, false);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.keys().front(), 17);
    EXPECT_EQ(*changes.get(17), Number::integer(8));
}

TEST(ChangeSet, nothingChangedAfterReadBack)
{
    auto parameters = rv::defaultParameters();
    parameters.insert(17, Number::integer(8));
    const auto retrieved = parameters; // the read-back copy
    EXPECT_TRUE(rv::changeSet(parameters, retrieved, false).empty());
    EXPECT_TRUE(rv::changeSet(parameters, retrieved, true).empty());
}

// 21.0 against 21, 10.0 against 10, and NaN against NaN all count as unchanged. 0.1000001 differs
// from 0.1 by 1e-7, which is several float steps near 0.1, so 128 is the only change.
TEST(ChangeSet, comparesValuesAsNumbers)
{
    auto retrieved = rv::defaultParameters();
    auto parameters = retrieved;
    retrieved.insert(133, Number::real(10.0)); // the motor's float; the page left the integer 10
    parameters.insert(0, Number::real(21.0));
    retrieved.insert(442, Number::real(std::nan("")));
    parameters.insert(442, Number::real(std::nan("")));
    parameters.insert(128, Number::real(0.1000001));
    const auto changes = rv::changeSet(parameters, retrieved, true);
    EXPECT_EQ(changes.keys(), std::vector<int>{128});
}

TEST(ChangeSet, aspepModeLeavesOutTheUsbFamily)
{
    rv::test::freshLog();
    const auto retrieved = rv::defaultParameters();
    auto parameters = retrieved;
    parameters.insert(256, Number::real(50.0)); // would reach the motor as id 0
    parameters.insert(0, Number::integer(7));
    parameters.insert(442, Number::real(1.5));

    // Serial mode drops 256 and 442 and logs their ids together; USB mode keeps all three.
    EXPECT_EQ(rv::changeSet(parameters, retrieved, false).keys(), std::vector<int>{0});
    EXPECT_TRUE(rv::test::logContains(QStringLiteral("not written over ASPEP")));
    EXPECT_TRUE(rv::test::logContains(QStringLiteral("256, 442")));
    EXPECT_EQ(rv::changeSet(parameters, retrieved, true).keys(), (std::vector<int>{0, 256, 442}));
}

// With an empty read, every id counts as changed. USB gets all 104; serial gets its 44, ending at
// 133.
TEST(ChangeSet, idsMissingFromTheReadCountAsChanged)
{
    const auto parameters = rv::defaultParameters();
    const ParameterSet neverRead;
    const auto usb = rv::changeSet(parameters, neverRead, true);
    EXPECT_EQ(usb.keys(), parameters.keys());
    const auto aspep = rv::changeSet(parameters, neverRead, false);
    ASSERT_EQ(aspep.size(), 44u);
    EXPECT_EQ(aspep.keys().back(), 133);
}

TEST(UnsyncedEdits, aReReadKeepsTheEditsWhereTheMotorDidNotChangeAndTakesTheMotorsValueWhereItDid)
{
    ParameterSet previousRead;
    previousRead.insert(1, Number::integer(5));
    previousRead.insert(2, Number::integer(4500));
    previousRead.insert(20, Number::integer(0));
    previousRead.insert(128, Number::real(0.1));

    // Typed: 1 and 20 and the resistance (as 0.1 written as an integer-looking real: no edit).
    ParameterSet parameters = previousRead;
    parameters.insert(1, Number::integer(7));
    parameters.insert(20, Number::integer(99));
    parameters.insert(128, Number::real(0.25));
    parameters.insert(2, Number::real(4500.0)); // the same number in another kind: no edit
    // An edit is an id whose value differs as a number from the previous read. So 4500.0 against
    // 4500 is no edit.
    const ParameterSet edits = rv::unsyncedEdits(parameters, previousRead);
    EXPECT_EQ(edits.keys(), (std::vector<int>{1, 20, 128}));

    // The re-read: the motor still holds 5 and 0.1, but a zero was just set (20 → 1234).
    ParameterSet reread = previousRead;
    reread.insert(20, Number::integer(1234));
    // An edit is put back only where the re-read still equals the previous read. The motor moved
    // id 20 from 0 to 1234, so its value wins. The ids put back are returned in order.
    const QList<int> kept = rv::restoreUnsyncedEdits(reread, edits, previousRead);
    EXPECT_EQ(kept, (QList<int>{1, 128}));
    EXPECT_EQ(*reread.get(1), Number::integer(7));
    EXPECT_EQ(*reread.get(128), Number::real(0.25));
    EXPECT_EQ(*reread.get(20), Number::integer(1234));
    EXPECT_EQ(*reread.get(2), Number::integer(4500));

    // Nothing typed, nothing put back.
    ParameterSet untouched = previousRead;
    EXPECT_TRUE(rv::restoreUnsyncedEdits(untouched, rv::unsyncedEdits(previousRead, previousRead), previousRead).isEmpty());
}

TEST(ExportText, defaultSetInSetOrder)
{
    const QString text = rv::exportText(rv::defaultParameters());
    // The text is a single line in set order, with one ": " per entry (104 for the defaults).
    EXPECT_TRUE(text.startsWith(QStringLiteral("{0: 21, 1: 5, 2: 4500, 3: 1024, "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("440: 2.0, 441: 0.5, 442: 0.5}"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", 29: 0, 32: 90, 30: 2147483647, 33: 768, ")));
    EXPECT_TRUE(text.contains(QStringLiteral(", 128: 0.1, 129: 0.000241, 130: 4.0, 131: 0.091, 132: 0.001, 133: 10, 256: 100, ")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_EQ(text.count(QStringLiteral(": ")), 104);
}

TEST(ExportText, valuesReadFromTheMotorPrintInFull)
{
    ParameterSet set;
    set.insert(131, Number::real(static_cast<double>(0.091f)));
    set.insert(133, Number::real(10.0));
    set.insert(129, Number::real(1e-7));
    // An integral real keeps ".0", a small real prints in exponent form, and an empty set prints
    // as "{}".
    EXPECT_EQ(rv::exportText(set), QStringLiteral("{131: 0.09099999815225601, 133: 10.0, 129: 1e-7}"));
    EXPECT_EQ(rv::exportText(ParameterSet{}), QStringLiteral("{}"));
}

} // namespace
