// Endpoint 0: the interface description, served in chunks from the requested offset.
#include "usb_sim_host.h"

#include <QFile>

#include <algorithm>

namespace rv::test::usbsim {
namespace {

using DescriptionTest = UsbSimTest;

// The five vendor endpoints the motor family adds, with the ids the board hands out after the
// stock description's last id (787).
struct VendorEntry
{
    // Full path as endpointsOf builds it.
    const char *path;
    int id;
    // The entry exactly as served, compared as a literal substring, so key order and spacing
    // matter.
    const char *text;
};
const VendorEntry kVendorEntries[] = {
    {"axis0.motor.config.gear_ratio", 788, R"({"name":"gear_ratio","id":788,"type":"float","access":"rw"})"},
    {"axis0.controller.input_mit_kp", 789, R"({"name":"input_mit_kp","id":789,"type":"float","access":"rw"})"},
    {"axis0.controller.input_mit_kd", 790, R"({"name":"input_mit_kd","id":790,"type":"float","access":"rw"})"},
    {"can.config.enable_r120", 791, R"({"name":"enable_r120","id":791,"type":"bool","access":"rw"})"},
    {"config.comm_intf_mux", 792, R"({"name":"comm_intf_mux","id":792,"type":"uint8","access":"rw"})"},
};

TEST_F(DescriptionTest, chunksAreAtMost61BytesAndEndWithAnEmptyAnswer)
{
    Host host;
    ASSERT_TRUE(host.open());
    std::vector<int> chunks;
    // The size of each answer's data is recorded, including the final empty one.
    const QByteArray text = host.fetchDescription(&chunks);
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks.back(), 0);
    // At least one chunk reaches 61 bytes, and none goes beyond it.
    EXPECT_EQ(*std::max_element(chunks.begin(), chunks.end()), 61);
    int total = 0;
    for (int size : chunks)
        total += size;
    // The sizes add up to the text, so no bytes were dropped or duplicated between chunks.
    EXPECT_EQ(total, text.size());
    EXPECT_EQ(text, Host::defaultDescription());

    // At offset 1000, a length of 64 is capped at 61 and a length of 10 gives 10. Five bytes
    // before the end gives the five that are left. The end itself, past the end, and 0xFFFFFFFF
    // all give no data.
    const struct { uint32_t offset; uint16_t length; qsizetype expected; } cases[] = {
        {1000, 64, 61},
        {1000, 10, 10},
        {static_cast<uint32_t>(text.size() - 5), 64, 5},
        {static_cast<uint32_t>(text.size()), 64, 0},
        {static_cast<uint32_t>(text.size() + 100), 64, 0},
        {0xFFFFFFFF, 64, 0},
    };
    for (const auto &c : cases) {
        // Endpoint 0 takes the offset as a little-endian 32-bit payload.
        const Host::Transfer answer = host.request(0, true, c.length, le32(c.offset));
        ASSERT_EQ(answer.result, kSuccess) << c.offset;
        const QByteArray data(reinterpret_cast<const char *>(answer.bytes.data()) + 2,
                              static_cast<qsizetype>(answer.bytes.size()) - 2);
        // mid returns an empty array for offsets at or past the end, which matches the expected 0.
        EXPECT_EQ(data, text.mid(c.offset, c.expected)) << c.offset << "+" << c.length;
    }
}

TEST_F(DescriptionTest, defaultIsTheStockDescriptionWithTheFiveVendorEndpointsAdded)
{
    QByteArray served = Host::defaultDescription();
    const QHash<QString, Endpoint> endpoints = endpointsOf(served);
    for (const VendorEntry &vendor : kVendorEntries) {
        EXPECT_EQ(endpoints.value(QString::fromLatin1(vendor.path)).id, vendor.id) << vendor.path;
        // The leading comma means each entry follows an earlier array element, and removing
        // ",{...}" keeps the JSON valid.
        const QByteArray entry = QByteArray(",") + vendor.text;
        // Exactly one match, so the removal below cannot take an extra copy.
        EXPECT_EQ(served.count(entry), 1) << vendor.text;
        served.replace(entry, QByteArray());
    }
    // Without them, byte for byte what a stock board serves (CRC 0xC1A0).
    EXPECT_EQ(served, fixtureBytes());
    EXPECT_EQ(crc16(fixtureBytes()), 0xC1A0);
    // The added entries change the checksum, so the default board expects a different trailer from
    // a stock one.
    EXPECT_NE(crc16(Host::defaultDescription()), 0xC1A0);
}

TEST_F(DescriptionTest, anotherDescriptionFileIsServedAsItIsAndSetsTheTrailer)
{
    // Cases: the stock file, a two-entry file with vbus_voltage, and text that is not JSON at all.
    const struct { const char *what; QByteArray content; } cases[] = {
        {"stock description", fixtureBytes()},
        {"tiny description", R"([{"name":"","id":0,"type":"json","access":"r"},{"name":"vbus_voltage","id":1,"type":"float","access":"r"}])"},
        {"not a description at all", "hello, host"},
    };
    for (const auto &c : cases) {
        const QString path = tempPath(QStringLiteral("description.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // A fresh state file per description: a new description is another board.
        qputenv("ROTAVISOR_USB_SIM_STATE", tempPath(QStringLiteral("%1.state").arg(c.what)).toLocal8Bit());
        qputenv("ROTAVISOR_USB_SIM_JSON", path.toLocal8Bit());

        Host host;
        ASSERT_TRUE(host.open()) << c.what;
        // The description comes back byte for byte, even when it is not JSON.
        const QByteArray fetched = host.fetchDescription();
        EXPECT_EQ(fetched, c.content) << c.what;
        // Sets the trailer and the endpoints from what was fetched; for text that is not JSON the
        // map is empty.
        host.useDescription(fetched);
        const QHash<QString, Endpoint> endpoints = endpointsOf(fetched);
        // Only descriptions that define vbus_voltage are read, and the board reports about 24 V
        // for it.
        if (endpoints.contains(QStringLiteral("vbus_voltage"))) {
            EXPECT_NEAR(host.readNumber(QStringLiteral("vbus_voltage")), 24.0, 0.5) << c.what;
        }
    }
    // The stock description's checksum is the trailer its board expects.
    qputenv("ROTAVISOR_USB_SIM_STATE", tempPath(QStringLiteral("stock-again.state")).toLocal8Bit());
    const QString stock = tempPath(QStringLiteral("stock.json"));
    // A fresh copy of the fixture under a new path makes this another board, with its own state.
    QFile::copy(QStringLiteral(RV_ODRIVE_FIXTURE), stock);
    qputenv("ROTAVISOR_USB_SIM_JSON", stock.toLocal8Bit());
    Host host;
    ASSERT_TRUE(host.open());
    // Built by hand with trailer 0xC1A0, the stock checksum: sequence 0x81, endpoint 2, answer
    // wanted, length 4.
    ASSERT_EQ(host.send(requestPacket(0x81, 2, true, 4, {}, 0xC1A0)), kSuccess);
    // Two leading bytes plus four bytes of data show the packet was accepted with that trailer.
    EXPECT_EQ(host.receive().bytes.size(), 6u);
}

} // namespace
} // namespace rv::test::usbsim
