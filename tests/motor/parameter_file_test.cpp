/*
 * Tests the text export format and the comparison of a motor's set with a file. It covers the
 * export/parse round trip, strict parsing with 1-based character positions in errors, and which
 * ids each link carries. It also covers how values compare, whether a file value fits a link's
 * wire type, and the combined comparison report. The bool argument picks the link: false for the
 * serial ASPEP link, true for USB. The last test runs these rules together on one file.
 */
#include "motor/parameter_file.h"

#include "motor/parameter_catalogue.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rv;

TEST(ParameterFile, anExportReadsBackAsTheSameSet)
{
    ParameterSet set = defaultParameters();
    // A float read back as a double is not the double 0.1, so the export must keep every digit for
    // the set to compare equal after parsing.
    set.at(128) = Number::real(static_cast<float>(0.1)); // 0.10000000149011612, as read from a motor
    set.at(262) = Number::real(-10.5);
    QString error;
    const auto read = parseParameterExport(exportText(set), &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(*read, set); // same order, same kinds, same values
}

TEST(ParameterFile, mapTextIsReadStrictly)
{
    struct Case
    {
        const char *text;
        const char *error; // empty when it reads
    };
    // Positions count characters from 1. "{0: 21, 1: 5" is 12 characters long, so running out of
    // input is reported at character 13. In "{0: 0,25}", 25 is read as the next id at characters 7
    // to 8, so the missing ':' is at character 9.
    const Case cases[] = {
        {"{}", ""},
        {"  {0: 21,\n 128: 0.25 }\n", ""},
        {"{0: 21, 1: 5", "expected ',' or '}' at character 13"},
        {"0: 21}", "expected '{' at character 1"},
        {"{0: 21, 0: 22}", "parameter id 0 appears twice at character 9"},
        {"{-1: 5}", "expected a parameter id, found '-1' at character 2"},
        {"{x: 5}", "expected a parameter id, found 'x' at character 2"},
        {"{0 21}", "expected ':' after id 0 at character 4"},
        {"{0: 0,25}", "expected ':' after id 25 at character 9"}, // no decimal comma
        {"{0: abc}", "value of id 0 is not a number: 'abc' at character 5"},
        {"{0: 21} trailing", "unexpected text after '}' at character 9"},
        {"[{\"0\": 21}]", "expected '{' at character 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto set = parseParameterExport(QString::fromUtf8(c.text), &error);
        // A case parses exactly when its expected error is empty.
        EXPECT_EQ(set.has_value(), *c.error == 0);
        EXPECT_EQ(error.toStdString(), std::string(c.error));
    }
    // A null error pointer is accepted on success.
    const auto two = parseParameterExport(QStringLiteral("{0: 21,\n 128: 0.25 }"), nullptr);
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, (ParameterSet{{0, Number::integer(21)}, {128, Number::real(0.25)}}));
}

TEST(ParameterFile, theLinkCarriesLowIdsOverSerialAndOneIdPerEndpointOverUsb)
{
    const ParameterSet set = defaultParameters();
    // The serial link carries the 38 integer and 6 real ids, in set order, and nothing from 256
    // up.
    const QList<int> aspep = carriedParameterIds(set, false);
    EXPECT_EQ(aspep.size(), 44); // 38 integers (0..38 without 31) and 6 reals
    EXPECT_EQ(aspep.last(), 133);
    EXPECT_FALSE(aspep.contains(256));

    const QList<int> usb = carriedParameterIds(set, true);
    // No endpoint: not carried.
    for (int id : {4, 5, 7, 10, 11, 15, 16, 21, 25, 26, 29, 32, 30, 33, 130, 132, 133})
        EXPECT_FALSE(usb.contains(id)) << id;
    // Shared endpoints: only the later id in set order stands for the endpoint.
    struct Pair
    {
        int earlier;
        int later;
    };
    // When two ids map to one endpoint, only the later id in set order is carried. 18 and 19 both
    // share 283's endpoint, so 283 must appear exactly once.
    for (const Pair p : {Pair{1, 334}, Pair{2, 395}, Pair{20, 361}, Pair{24, 282}, Pair{28, 281}, Pair{12, 382},
                         Pair{13, 383}, Pair{14, 384}, Pair{18, 283}, Pair{19, 283}}) {
        EXPECT_FALSE(usb.contains(p.earlier)) << p.earlier;
        EXPECT_TRUE(usb.contains(p.later)) << p.later;
    }
    for (int id : {0, 3, 17, 22, 27, 38, 128, 131, 256, 442})
        EXPECT_TRUE(usb.contains(id)) << id;
    // Endpoints the driver only reports (a measured voltage, gains it derives): never written.
    for (int id : {6, 8, 9})
        EXPECT_FALSE(usb.contains(id)) << id;
    EXPECT_EQ(usb.count(283), 1);
}

TEST(ParameterFile, valuesCompareAsTheMotorHoldsThem)
{
    struct Case
    {
        Number a;
        Number b;
        bool same;
    };
    // Values compare the way the motor stores them. A float-rounded 0.1 equals 0.1, and NaN equals
    // NaN. Integers compare exactly: 16777217 and 16777216 round to the same float, yet they
    // differ here. 1e300 and 2e300 lie outside the float range and still compare unequal. Each
    // case is checked in both argument orders, so the relation must be symmetric.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {Number::integer(5), Number::integer(5), true},
        {Number::integer(5), Number::real(5.0), true},
        {Number::integer(16777217), Number::integer(16777216), false}, // integers exactly, not as floats
        {Number::real(static_cast<float>(0.1)), Number::real(0.1), true},
        {Number::real(0.1), Number::real(0.2), false},
        {Number::real(nan), Number::real(nan), true},
        {Number::real(nan), Number::real(0.0), false},
        {Number::real(1e300), Number::real(1e300), true},
        {Number::real(1e300), Number::real(2e300), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.toText().toStdString() + " vs " + c.b.toText().toStdString());
        EXPECT_EQ(sameParameterValue(c.a, c.b), c.same);
        EXPECT_EQ(sameParameterValue(c.b, c.a), c.same);
    }
}

TEST(ParameterFile, fileValuesMustFitTheWire)
{
    struct Case
    {
        int id;
        Number value;
        bool usb;
        std::optional<Number> wire;
    };
    // On the serial link, integer ids take whole numbers in int32 range. So 22.0 becomes 22, while
    // 12.5 and 3000000000 are refused, and -2147483648 is kept. Real ids refuse 1e39, which is
    // above float's maximum of about 3.4e38, and infinity.
    const Case cases[] = {
        {0, Number::integer(22), false, Number::integer(22)},
        {0, Number::real(22.0), false, Number::integer(22)},
        {0, Number::real(12.5), false, std::nullopt},
        {18, Number::integer(3000000000), false, std::nullopt},
        {18, Number::integer(-2147483648LL), false, Number::integer(-2147483648LL)},
        {128, Number::integer(1), false, Number::real(1.0)},
        {128, Number::real(1e39), false, std::nullopt},
        {128, Number::real(std::numeric_limits<double>::infinity()), false, std::nullopt},
        {2, Number::real(12.5), true, Number::real(12.5)},
        {2, Number::integer(12), true, Number::integer(12)},
        {256, Number::real(std::numeric_limits<double>::quiet_NaN()), true, std::nullopt},
        // Over USB an integer endpoint takes whole numbers of its own type.
        {282, Number::integer(-1), true, std::nullopt},                      // uint32: not 4294967295
        {282, Number::real(-1.0), true, std::nullopt},
        {282, Number::integer(4294967295LL), true, Number::integer(4294967295LL)},
        {282, Number::integer(4294967296LL), true, std::nullopt},
        {283, Number::real(32.0), true, Number::integer(32)},
        {283, Number::real(32.5), true, std::nullopt},
        {284, Number::integer(2), true, std::nullopt},                       // bool
        {380, Number::integer(256), true, std::nullopt},                     // uint8
        {0, Number::integer(-5), true, Number::integer(-5)},                 // int32
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.value.toText().toStdString() << " usb " << c.usb);
        EXPECT_EQ(fileValueForLink(c.id, c.value, c.usb), c.wire);
    }
}

TEST(ParameterFile, comparisonListsDifferencesProblemsAndWhatTheLinkLeavesAlone)
{
    // The file holds 0 (equal to the default), 1 (5 becomes 7) and 2 (4500.0, numerically equal to
    // 4500). It also holds 128 (0.1 becomes 0.25), 256 (100 becomes 50.0), 999 (not in the
    // catalogue) and 18 (1.5, not an int32).
    const ParameterSet motor = defaultParameters();
    const ParameterSet file{{0, Number::integer(21)},    {1, Number::integer(7)},   {2, Number::real(4500.0)},
                            {128, Number::real(0.25)},  {256, Number::real(50.0)}, {999, Number::integer(1)},
                            {18, Number::real(1.5)}};
    const ParameterComparison serial = compareWithFile(motor, file, false);
    // Over serial, only 1 and 128 differ. 256 and 999 are not carried, and 18 is reported as a
    // problem instead of a difference.
    ASSERT_EQ(serial.differences.size(), 2u);
    EXPECT_EQ(serial.differences[0].id, 1);
    EXPECT_EQ(serial.differences[0].motorValue, Number::integer(5));
    EXPECT_EQ(serial.differences[0].fileValue, Number::integer(7));
    EXPECT_EQ(serial.differences[1].id, 128);
    EXPECT_EQ(serial.problems, QStringList{QStringLiteral("id 18 (CanId): 1.5 does not fit the link's value type")});
    EXPECT_EQ(serial.notCarried, (QList<int>{256, 999}));
    EXPECT_TRUE(serial.sharedEndpoint.isEmpty());

    // Over USB, 1, 2 and 18 land on shared endpoints and are set aside. So 18's unfit value raises
    // no problem, while 256 is carried and differs.
    const ParameterComparison usb = compareWithFile(motor, file, true);
    // 1 and 2 share their endpoints with 334 and 395, which the file does not hold.
    ASSERT_EQ(usb.differences.size(), 2u);
    EXPECT_EQ(usb.differences[0].id, 128);
    EXPECT_EQ(usb.differences[1].id, 256);
    EXPECT_TRUE(usb.problems.isEmpty()); // 1.5 for CanId would go to a shared endpoint, left to 283
    EXPECT_EQ(usb.sharedEndpoint, (QList<int>{1, 2, 18}));
    EXPECT_EQ(usb.notCarried, (QList<int>{999}));
}
