// The engine's two path maps and the reads and writes through them, against the emulated device.
#include "protocol/usb_answers.h"

#include "motor/parameter_catalogue.h"
#include "motor/reply_decoding.h"
#include "motor/runtime_registers.h"
#include "transport/usb_maps.h"
#include "transport/usb_transport.h"
#include "usb/usb_test_support.h"

#include <QFile>

#include <bit>
#include <cstring>

using namespace rv;

namespace {

// One decoded answer entry. The flag byte decides whether the four value bytes are a float or a
// signed integer.
struct Entry
{
    bool isFloat;
    double value;
};

// The record back into (flag, value) pairs; checks its shape on the way.
std::vector<Entry> decodeRecord(const QByteArray &record)
{
    std::vector<Entry> out;
    // Each entry is a flag byte plus four value bytes, followed by one trailing status byte. Three
    // entries make 3 × 5 + 1 = 16 bytes, and 16 % 5 is 1.
    EXPECT_EQ(record.size() % 5, 1) << record.toHex().toStdString();
    EXPECT_EQ(record.back(), '\0') << "status";
    // The loop stops before the trailing status byte, because a lone byte never satisfies i + 5 <=
    // size.
    for (qsizetype i = 0; i + 5 <= record.size(); i += 5) {
        std::uint32_t raw = 0;
        for (int k = 0; k < 4; ++k)
            raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[i + 1 + k])) << (8 * k);
        // Flag 1 means float. Any other flag is read as a signed 32-bit integer, so raw 0xFFFFFFFF
        // becomes −1.0.
        const bool isFloat = record[i] == 1;
        out.push_back({isFloat, isFloat ? std::bit_cast<float>(raw) : static_cast<double>(static_cast<std::int32_t>(raw))});
    }
    return out;
}

// The maps separate two cases. An absent key (73, or parameter 31) finds nullptr. A present key
// with an empty path (1488, or parameter 4) has no endpoint. Parameters 18, 19 and 283 share one
// path.
TEST(UsbMaps, holdEveryRegisterAndParameterWithTheirPaths)
{
    const UsbPathMap registers = buildRegisterMap();
    EXPECT_EQ(registers.size(), 22u);
    for (const auto &r : runtimeRegisterTable())
        EXPECT_TRUE(registers.contains(r.key & ~1)) << r.key;
    EXPECT_EQ(*registers.find(72), endpointPath("axis0.current_state"));
    EXPECT_EQ(*registers.find(3352), endpointPath("axis0.encoder.error"));
    ASSERT_NE(registers.find(1488), nullptr);
    EXPECT_TRUE(registers.find(1488)->isEmpty()) << "temperatures have no USB counterpart";
    EXPECT_EQ(registers.find(73), nullptr) << "keys have the lowest bit clear";

    const UsbPathMap parameters = buildParameterMap();
    EXPECT_EQ(parameters.size(), kParameterCount);
    EXPECT_EQ(parameters.find(31), nullptr);
    ASSERT_NE(parameters.find(4), nullptr);
    EXPECT_TRUE(parameters.find(4)->isEmpty());
    for (int id : {18, 19, 283})
        EXPECT_EQ(*parameters.find(id), endpointPath("axis0.config.can.node_id")) << id;
    EXPECT_EQ(*parameters.find(38), endpointPath("axis0.encoder.config.pre_calibrated"));
    EXPECT_EQ(endpointPath(""), EndpointPath());
}

TEST(UsbMaps, registerKeysClearTheLowestBitAndIgnoreAnOddByte)
{
    // Pairs of bytes are read little-endian and the lowest bit cleared. 49 00 is 73, giving 72. 91
    // 05 is 1425, giving 1424. 19 01 is 281, giving 280. In "4900ff" the trailing odd byte ff
    // yields no key.
    EXPECT_EQ(registerKeys(QByteArray::fromHex("490091051901")), (QList<int>{72, 1424, 280}));
    EXPECT_EQ(registerKeys(QByteArray::fromHex("4900ff")), (QList<int>{72}));
    EXPECT_TRUE(registerKeys(QByteArray()).isEmpty());
}

class UsbAnswersTest : public rv::test::UsbSimFixture
{
protected:
    void SetUp() override
    {
        UsbSimFixture::SetUp();
        auto device = std::make_unique<rv::test::TappedDevice>();
        // Kept before the device is moved into the transport. It points into the device the
        // transport now holds, so it is only used while the transport exists.
        tap = device.get();
        transport = std::make_unique<UsbTransport>(DwLocalizations(false), std::move(device));
    }
    void TearDown() override
    {
        // The transport, and with it the tapped device, goes before the base fixture's teardown.
        transport.reset();
        UsbSimFixture::TearDown();
    }

    rv::test::TappedDevice *tap = nullptr;
    std::unique_ptr<UsbTransport> transport;
    const UsbPathMap registers = buildRegisterMap();
    const UsbPathMap parameters = buildParameterMap();
};

TEST_F(UsbAnswersTest, registerReadsAnswerFlagAndValuePerId)
{
    ASSERT_TRUE(transport->connect());
    // 73 reads key 72 (the axis state, an integer); 1425 the bus voltage (a float); 1489 the
    // temperatures, which a USB driver does not have (0).
    const auto entries = decodeRecord(usbAnswerRecord(*transport, registers, registerKeys(QByteArray::fromHex("49009105d105"))));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].isFloat);
    EXPECT_EQ(entries[0].value, 1.0);
    EXPECT_TRUE(entries[1].isFloat);
    EXPECT_NEAR(entries[1].value, 24.0, 1.0);
    EXPECT_FALSE(entries[2].isFloat);
    EXPECT_EQ(entries[2].value, 0.0);

    // A key the map lacks ends the read with [1], after the ids before it were read.
    tap->clear();
    EXPECT_EQ(usbAnswerRecord(*transport, registers, {72, 8, 1424}), QByteArray(1, '\x01'));
    // One request means only 72 reached the device. The missing 8 stopped the read, so 1424 was
    // never asked for.
    EXPECT_EQ(tap->requests().size(), 1u);
}

TEST_F(UsbAnswersTest, theWholeRuntimeRecordAndParameterSetReadInOrder)
{
    ASSERT_TRUE(transport->connect());
    QList<int> keys;
    for (const auto &r : runtimeRegisterTable())
        keys << (r.key & ~1);
    const auto runtime = decodeRecord(usbAnswerRecord(*transport, registers, keys));
    EXPECT_EQ(runtime.size(), kRuntimeRegisterCount);

    QList<int> ids;
    for (const auto &p : parameterCatalogue())
        ids << p.id;
    const QByteArray record = usbAnswerRecord(*transport, parameters, ids);
    // The record holds one five-byte entry per parameter plus the status byte.
    EXPECT_EQ(record.size(), static_cast<qsizetype>(kParameterCount * 5 + 1));
    const auto values = decodeRecord(record);
    ASSERT_EQ(values.size(), kParameterCount);
    EXPECT_EQ(values[0].value, 21.0) << "pole pairs";
    EXPECT_FALSE(values[0].isFloat);
    EXPECT_EQ(values[4].value, 0.0) << "no endpoint";
}

// A type mismatch (1424) and a missing endpoint (1552) each give an integer 0 entry, and the read
// goes on to 72. This differs from a key missing from the map, which ends the read.
TEST_F(UsbAnswersTest, aTypeFailureAnswersZeroInsteadOfFailingTheRead)
{
    const QString path = tempPath(QStringLiteral("small.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(rv::test::smallDescription());
    file.close();
    rv::test::useSimDescription(path);
    ASSERT_TRUE(transport->connect());

    // vbus_voltage is a 64-bit integer here ("Not an int"); the power endpoint is missing.
    const auto entries = decodeRecord(usbAnswerRecord(*transport, registers, {1424, 1552, 72}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].isFloat);
    EXPECT_EQ(entries[0].value, 0.0);
    EXPECT_EQ(entries[1].value, 0.0);
    EXPECT_EQ(entries[2].value, 1.0);
}

TEST_F(UsbAnswersTest, parameterWritesFollowTheMap)
{
    ASSERT_TRUE(transport->connect());
    UsbTransport &t = *transport;
    struct Case
    {
        const char *name;
        mcp::ConfigMap items;
        int missing;
        std::vector<rv::test::WireRequest> expected;
    };
    // The last case expects 128 written before 0, so writes follow the order the items are given,
    // not ascending id. The missing count tallies only ids absent from the map, never ids with an
    // empty path.
    const Case cases[] = {
        {"id 31 is not in the map", {{31, Number::integer(1)}}, 1, {}},
        {"id 4 has no endpoint", {{4, Number::integer(7)}}, 0, {}},
        {"id 18 is the CAN node id", {{18, Number::integer(5)}}, 0,
         {rv::test::writeInt(t, "axis0.config.can.node_id", 5)}},
        {"all in order, the missing one skipped",
         {{128, Number::real(0.2)}, {31, Number::integer(1)}, {0, Number::integer(14)}},
         1,
         {rv::test::writeFloat(t, "axis0.motor.config.phase_resistance", 0.2f),
          rv::test::writeInt(t, "axis0.motor.config.pole_pairs", 14)}},
    };
    for (const Case &c : cases) {
        tap->clear();
        EXPECT_EQ(usbWriteConfigs(t, parameters, c.items), c.missing) << c.name;
        EXPECT_EQ(tap->requests(), c.expected) << c.name;
    }
    // The node id still holds 5 from the third case, because the fourth case never touches it.
    const auto nodeId = t.oGet(endpointPath("axis0.config.can.node_id"));
    EXPECT_EQ(nodeId.value(), Number::integer(5));
}

TEST_F(UsbAnswersTest, aUint32EndpointReadsBackUnsigned)
{
    ASSERT_TRUE(transport->connect());
    // The node id and the baud rate are uint32 endpoints: the top of their range is no -1.
    EXPECT_EQ(usbWriteConfigs(*transport, parameters, {{283, Number::integer(4294967295LL)}, {282, Number::integer(2147483648LL)}}), 0);
    EXPECT_EQ(transport->oGet(endpointPath("axis0.config.can.node_id")).value(), Number::integer(4294967295LL));
    const std::vector<int> ids{283, 282, 0};
    const auto decoded = decodeParameterReply(ids, usbAnswerRecord(*transport, parameters, {283, 282, 0}), true);
    ASSERT_TRUE(decoded.complete()) << decoded.error.toStdString();
    EXPECT_EQ(*decoded.values.get(283), Number::integer(4294967295LL));
    EXPECT_EQ(*decoded.values.get(282), Number::integer(2147483648LL));
    // Id 0 rides along in the same reply to show a signed endpoint still decodes as before.
    EXPECT_EQ(*decoded.values.get(0), Number::integer(21)) << "a signed endpoint as before";
}

} // namespace
