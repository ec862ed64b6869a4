/*
 * Tests the parameter catalogue against literal tables. It checks the default set's order and
 * value kinds, each id's wire type and USB endpoint path, and the three rules that map an id to a
 * preference key. It also checks which ids get a name from oId2String, and that fallback values
 * apply only to ids a set lacks. A change to the catalogue's order or contents fails here first.
 */
#include "motor/parameter_catalogue.h"
#include "motor/parameter_set.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

using rv::Number;

namespace {

TEST(ParameterCatalogue, defaultSetFollowsTheFirmwareOrderNotIdOrder)
{
    const auto keys = rv::defaultParameters().keys();
    // 104 entries in all. That is 38 integer ids (0 to 38 without 31), 6 reals (128 to 133) and 60
    // ids from 256 upward.
    ASSERT_EQ(keys.size(), 104u);
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(keys.back(), 442);
    // 29, then 32 before 30; 31 is no parameter.
    EXPECT_EQ(keys[29], 29);
    // Index 30 holds 32, not 30, because the firmware order puts 32 between 29 and 30.
    EXPECT_EQ(keys[30], 32);
    EXPECT_EQ(keys[31], 30);
    EXPECT_EQ(keys[32], 33);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 31), 0);
    // The real family follows the integer one, the USB family the real one.
    EXPECT_EQ(keys[37], 38);
    // The 38 integer ids fill indices 0 to 37, so the reals start at index 38. The six reals end
    // at index 43, which puts 256 at index 44.
    EXPECT_EQ(keys[38], 128);
    EXPECT_EQ(keys[43], 133);
    EXPECT_EQ(keys[44], 256);
}

TEST(ParameterCatalogue, defaultsKeepTheKindTheyAreWrittenIn)
{
    const auto set = rv::defaultParameters();
    // Each case spells out the kind it expects, so an integer 10 and a real 10.0 count as
    // different expectations.
    const struct
    {
        int id;
        Number expected;
    } cases[] = {
        {0, Number::integer(21)},
        {30, Number::integer(2147483647)},
        {38, Number::integer(1)},
        {128, Number::real(0.1)},
        {129, Number::real(0.000241)},
        {130, Number::real(4.0)},
        {133, Number::integer(10)}, // an integer until the motor answers with a float
        {256, Number::integer(100)},
        {262, Number::integer(-10)},
        {382, Number::real(0.1)},
        {393, Number::integer(1024)},
        {440, Number::real(2.0)},
        {442, Number::real(0.5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // This is an assert rather than an expect, so a missing id stops the case before the
        // dereference below.
        ASSERT_NE(set.get(c.id), nullptr);
        EXPECT_EQ(*set.get(c.id), c.expected) << set.get(c.id)->toText().toStdString();
    }
    // Checked through the named constant rather than through the literal used for id 30 above.
    EXPECT_EQ(set.get(rv::param::SecondEncDiff)->toInt(), rv::kSecondEncoderNotCalibrated);
}

TEST(ParameterCatalogue, wireTypesAndUsbEndpoints)
{
    // An empty usbPath means the id has no USB endpoint.
    const struct
    {
        int id;
        rv::WireType wire;
        const char *usbPath;
    } cases[] = {
        {0, rv::WireType::Int32, "axis0.motor.config.pole_pairs"},
        {4, rv::WireType::Int32, ""},
        {19, rv::WireType::Int32, "axis0.config.can.node_id"}, // shared with 18 and 283
        {38, rv::WireType::Int32, "axis0.encoder.config.pre_calibrated"},
        {133, rv::WireType::Float32, ""},
        {131, rv::WireType::Float32, "axis0.motor.config.torque_constant"},
        {442, rv::WireType::Float32, "axis0.trap_traj.config.decel_limit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const rv::ParameterInfo *p = rv::findParameter(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->wireType, c.wire);
        EXPECT_STREQ(p->usbPath, c.usbPath);
    }
    EXPECT_EQ(rv::findParameter(31), nullptr);
}

// Ids below 128 index the integer table. Ids 128 to 255 index the real table by id & 0x7F; for
// example 131 & 0x7F = 3. Ids from 256 are looked up by name. An empty slot in either table gives
// NULLDATAID, while an unknown id from 256 gives an empty string. Id 38 is a parameter, yet its
// slot yields NULLDATAID.
TEST(ParameterCatalogue, preferenceKeysFollowTheThreeNameRules)
{
    const struct
    {
        int id;
        const char *key;
    } cases[] = {
        // integer table by id
        {0, "PolePairNum"},
        {30, "SecondEncDiff"},
        {31, "NULLDATAID"},
        {32, "OvTempThresholdC"},
        {37, "UvwMappingSchema"},
        {38, "NULLDATAID"},
        {127, "NULLDATAID"},
        {-1, "NULLDATAID"},
        // real table by id & 0x7F
        {128, "RS"},
        {131, "TorqueConstant"},
        {133, "AmplificationGain"},
        {134, "NULLDATAID"},
        {255, "NULLDATAID"},
        // by name, 256 and above
        {256, "BrakeResistance"},
        {283, "CommNodeId"},
        {442, "TrapTrajDecelLimit"},
        {300, ""},
        {443, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rv::preferenceKey(c.id), QString::fromLatin1(c.key)) << c.id;
}

// The catalogue must give every parameter a distinct, non-empty key. Each key must also equal the
// parameter's own name, except for the one parameter excepted below.
TEST(ParameterCatalogue, everyParameterHasItsOwnPreferenceKey)
{
    // Two parameters under one key would overwrite each other in the store.
    QSet<QString> keys;
    for (const auto &p : rv::parameterCatalogue()) {
        const QString key = rv::preferenceKey(p.id);
        EXPECT_FALSE(key.isEmpty()) << p.id;
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys.insert(key);
        if (p.id != rv::param::MotorCalibrated) {
            EXPECT_EQ(key, QString::fromLatin1(p.name)) << p.id;
        }
    }
}

// 264 lies in the USB range yet still gets an empty string.
TEST(ParameterCatalogue, oId2StringNamesOnlyTheUsbFamily)
{
    EXPECT_EQ(rv::oId2String(256), QStringLiteral("BrakeResistance"));
    EXPECT_EQ(rv::oId2String(396), QStringLiteral("EnableTorqueModeVelLimit"));
    EXPECT_EQ(rv::oId2String(0), QString());
    EXPECT_EQ(rv::oId2String(128), QString());
    EXPECT_EQ(rv::oId2String(264), QString());
}

// Id 1 falls back to 24 here, while the default set holds 5 for it. The check on NominalCurrent at
// the end therefore shows that a present value beats the fallback.
TEST(ParameterCatalogue, fallbacksApplyOnlyToMissingIds)
{
    const rv::ParameterSet empty;
    const struct
    {
        int id;
        Number fallback;
    } cases[] = {
        {17, Number::integer(6)},   {35, Number::integer(10)},  {131, Number::real(0.091)},
        {132, Number::real(0.001)}, {133, Number::integer(10)}, {1, Number::integer(24)},
        {2, Number::integer(4500)}, {6, Number::integer(48)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rv::parameterValue(empty, c.id), c.fallback) << c.id;
    // SecondEncDiff has no fallback at all, so the optional comes back empty.
    EXPECT_FALSE(rv::parameterValue(empty, rv::param::SecondEncDiff).has_value());

    // Present values win, whatever they are.
    auto set = rv::defaultParameters();
    set.insert(rv::param::GearRatio, Number::integer(9));
    EXPECT_EQ(rv::parameterValue(set, rv::param::GearRatio), Number::integer(9));
    EXPECT_EQ(rv::parameterValue(set, rv::param::NominalCurrent), Number::integer(5));
}

} // namespace
