// The board as a USB device: opening, claiming, the two bulk endpoints, the answer layout, typed
// reads and writes, and requests it must ignore.
#include "usb_sim_host.h"

#include <cmath>

namespace rv::test::usbsim {
namespace {

using WireTest = UsbSimTest;

TEST_F(WireTest, opensOnlyTheOdriveIdsAndClaimsOnlyInterfaceTwo)
{
    const LibUsb &usb = LibUsb::get();
    struct Ids { uint16_t vendor, product; bool found; };
    // Only 0x1209:0x0D32 opens; a neighbouring product id and a different vendor id both return
    // null.
    for (const Ids &ids : {Ids{kVendorId, kProductId, true}, Ids{kVendorId, 0x0D33, false},
                           Ids{0x0483, kProductId, false}, Ids{0x0483, 0xDF11, false}}) {
        libusb_device_handle *handle = usb.open(usb.context, ids.vendor, ids.product);
        EXPECT_EQ(handle != nullptr, ids.found) << std::hex << ids.vendor << ":" << ids.product;
        if (handle)
            usb.close(handle);
    }

    // Two handles to the same board can be open at once; the claim, not the open, is what is
    // exclusive.
    libusb_device_handle *first = usb.open(usb.context, kVendorId, kProductId);
    libusb_device_handle *second = usb.open(usb.context, kVendorId, kProductId);
    ASSERT_TRUE(first && second);
    unsigned char buffer[64] = {};
    int transferred = 0;
    // A bulk transfer on an unclaimed handle fails with kErrorNotFound, and interface 0 cannot be
    // claimed; interface 2 is the one that can be.
    EXPECT_EQ(usb.bulk(first, kIn, buffer, 64, &transferred, 10), kErrorNotFound) << "interface not claimed yet";
    EXPECT_EQ(usb.claim(first, 0), kErrorNotFound);
    EXPECT_EQ(usb.claim(first, 2), kSuccess);
    EXPECT_EQ(usb.claim(second, 2), kErrorBusy);
    // Only kOut (0x03) and kIn (0x83) are served; endpoint 0x01 is rejected as an invalid
    // parameter even on a claimed handle.
    EXPECT_EQ(usb.bulk(first, 0x01, buffer, 8, &transferred, 10), kErrorInvalidParam) << "no such endpoint";
    EXPECT_EQ(usb.release(first, 2), kSuccess);
    // A second release finds no claim and fails; after the first release the other handle can take
    // the interface.
    EXPECT_EQ(usb.release(first, 2), kErrorNotFound);
    EXPECT_EQ(usb.claim(second, 2), kSuccess) << "free again after the release";
    usb.release(second, 2);
    usb.close(second);
    usb.close(first);
}

TEST_F(WireTest, errorNamesAreLibusbs)
{
    // Codes without a name, such as -42, give **UNKNOWN**, while -99 maps to LIBUSB_ERROR_OTHER.
    const struct { int code; const char *name; } cases[] = {
        {0, "LIBUSB_SUCCESS"},        {-1, "LIBUSB_ERROR_IO"},        {-4, "LIBUSB_ERROR_NO_DEVICE"},
        {-5, "LIBUSB_ERROR_NOT_FOUND"}, {-6, "LIBUSB_ERROR_BUSY"},    {-7, "LIBUSB_ERROR_TIMEOUT"},
        {-8, "LIBUSB_ERROR_OVERFLOW"}, {-99, "LIBUSB_ERROR_OTHER"},   {-42, "**UNKNOWN**"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(LibUsb::get().errorName(c.code), c.name) << c.code;
}

TEST_F(WireTest, readsAnswerTheSequenceEchoWithTheAnswerFlagAndTheValueBytes)
{
    Host host;
    ASSERT_TRUE(host.open());
    // size is both the answer length requested and the number of data bytes expected back; the 21
    // pole pairs reappear as 15 00 00 00 in the ordering test below.
    const struct { const char *path; uint16_t size; double expected; double tolerance; } cases[] = {
        {"vbus_voltage", 4, 24.0, 0.5},
        {"axis0.motor.config.pole_pairs", 4, 21, 0},
        {"axis0.motor.config.torque_constant", 4, 0.091f, 0},
        {"axis0.motor.config.gear_ratio", 4, 6.0, 0},
        {"axis0.current_state", 1, 1, 0},
        {"fw_version_major", 1, 0, 0},
        {"fw_version_minor", 1, 5, 0},
        {"fw_version_revision", 1, 6, 0},
        {"can.config.enable_r120", 1, 1, 0},
        {"config.comm_intf_mux", 1, 0, 0},
        {"axis0.motor.config.pre_calibrated", 1, 1, 0},
        {"axis0.encoder.config.pre_calibrated", 1, 1, 0},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        const Endpoint e = host.endpoint(path);
        const Host::Transfer answer = host.request(static_cast<uint16_t>(e.id), true, c.size);
        ASSERT_EQ(answer.result, kSuccess) << c.path;
        ASSERT_EQ(answer.bytes.size(), 2u + c.size) << c.path;
        // The echo is little-endian: it is the request's sequence with bit 15 set, so sequence
        // 0x91 comes back as bytes 91 80.
        const uint16_t echo = static_cast<uint16_t>(answer.bytes[0] | (answer.bytes[1] << 8));
        EXPECT_EQ(echo, host.lastSequence() | 0x8000) << c.path;
        const Bytes data(answer.bytes.begin() + 2, answer.bytes.end());
        // Float endpoints are decoded as floats, and all others as integers sign-extended from the
        // answer's width; torque_constant is compared with zero tolerance to 0.091f widened to
        // double, so the board must hold exactly that float.
        const double value = e.type == u"float" ? floatFrom(data) : static_cast<double>(signedFrom(data));
        EXPECT_NEAR(value, c.expected, c.tolerance) << c.path;
    }
}

TEST_F(WireTest, writesStoreThePayloadInTheEndpointsOwnWidth)
{
    Host host;
    ASSERT_TRUE(host.open());
    // The host sends four bytes for every integer, whatever the endpoint's width.
    const struct { const char *path; Bytes payload; Bytes readBack; } cases[] = {
        {"axis0.controller.config.vel_gain", floatBytes(0.5f), floatBytes(0.5f)},
        {"axis0.controller.config.control_mode", le32(2), {0x02}},
        {"axis0.controller.config.input_mode", le32(300), {0x2C}},
        {"axis0.config.can.node_id", le32(42), le32(42)},
        {"axis0.encoder.config.direction", le32(0xFFFFFFFF), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"axis0.encoder.config.mode", le32(0x1234), {0x34, 0x12}},
        {"axis0.motor.error", le32(0xFFFFFFFF), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"axis0.steps", le32(0xFFFFFFFE), {0, 0, 0, 0, 0, 0, 0, 0}}, // read-only: ignored
        {"fw_version_major", le32(9), {0x00}},                       // read-only: ignored
        {"can.config.enable_r120", le32(0), {0x00}},
        {"axis0.config.enable_step_dir", le32(5), {0x01}},
        {"config.comm_intf_mux", le32(3), {0x03}},
        {"axis0.motor.config.gear_ratio", floatBytes(9.5f), floatBytes(9.5f)},
        {"axis0.controller.input_mit_kp", floatBytes(10.0f), floatBytes(10.0f)},
        {"axis0.controller.input_mit_kd", floatBytes(0.5f), floatBytes(0.5f)},
    };
    // Each integer payload is four bytes, and the read-back shows what the endpoint keeps: 300
    // (0x12C) in one byte keeps 0x2C, 0x1234 in two bytes keeps 34 12, 0xFFFFFFFF in the
    // eight-byte motor.error is zero-extended, 5 in enable_step_dir reads back as 1, and read-only
    // endpoints keep their value.
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        host.write(path, c.payload);
        // Comparing hex strings prints both byte runs when they differ; read() leaves out the
        // echo, so a width mismatch shows up as a different length.
        EXPECT_EQ(hex(host.read(path)), hex(c.readBack)) << c.path;
    }
}

TEST_F(WireTest, requestsWithoutTheRightTrailerOrShapeAreDroppedSilently)
{
    Host host;
    ASSERT_TRUE(host.open());
    // The CRC16 of the default description is the trailer that every endpoint other than 0 needs.
    const uint16_t crc = crc16(Host::defaultDescription());
    const uint16_t velGain = static_cast<uint16_t>(host.endpoint(QStringLiteral("axis0.controller.config.vel_gain")).id);
    // The value before the cases is kept, so the end of the test can show that the dropped write
    // changed nothing.
    const Bytes before = host.read(QStringLiteral("axis0.controller.config.vel_gain"));
    ASSERT_EQ(before.size(), 4u);

    // Each case breaks one rule: endpoint 0 needs trailer 1 and a four-byte offset, other
    // endpoints need the CRC, the id must exist, and a packet needs its eight header-and-trailer
    // bytes yet must not exceed 64; with 60 payload bytes it is 68.
    const struct { const char *what; Bytes packet; } cases[] = {
        {"description read with the checksum as trailer", requestPacket(0x81, 0, true, 64, le32(0), crc)},
        {"description read without an offset", requestPacket(0x82, 0, true, 64, {}, 1)},
        {"property read with trailer 1", requestPacket(0x83, velGain, true, 4, {}, 1)},
        {"property read with a wrong checksum", requestPacket(0x84, velGain, true, 4, {}, crc ^ 0x0100)},
        {"property write with a wrong checksum", requestPacket(0x85, velGain, true, 4, floatBytes(7.0f), crc ^ 1)},
        {"unknown endpoint", requestPacket(0x86, 0x7000, true, 4, {}, crc)},
        {"seven bytes", Bytes{0x87, 0x00, 0x02, 0x80, 0x04, 0x00, 0x01}},
        {"longer than a packet", requestPacket(0x88, velGain, true, 4, Bytes(60, 0), crc)},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(host.send(c.packet), kSuccess) << c.what;
        // Every case asks for an answer, so silence on a short 30 ms receive is the only sign that
        // the request was dropped.
        EXPECT_EQ(host.receive(30).result, kErrorTimeout) << c.what;
    }
    // Reading by id with the correct trailer works again and returns the old bytes, so the write
    // carrying a wrong checksum was not applied.
    EXPECT_EQ(hex(host.read(velGain, 4)), hex(before)) << "the dropped write changed nothing";
}

TEST_F(WireTest, answersWaitInOrderAndASmallBufferOverflows)
{
    Host host;
    ASSERT_TRUE(host.open());
    const uint16_t crc = crc16(Host::defaultDescription());
    const uint16_t polePairs = static_cast<uint16_t>(host.endpoint(QStringLiteral("axis0.motor.config.pole_pairs")).id);
    // Both requests go out before either answer is read; the answers then wait on kIn in the order
    // the requests were sent.
    ASSERT_EQ(host.send(requestPacket(0x91, polePairs, true, 4, {}, crc)), kSuccess);
    ASSERT_EQ(host.send(requestPacket(0x92, polePairs, true, 4, {}, crc)), kSuccess);
    // The first answer is 91 80 (0x91 with bit 15 set) followed by 21 pole pairs as 15 00 00 00.
    EXPECT_EQ(hex(host.receive().bytes), "9180" "15000000");
    unsigned char small[3] = {};
    int transferred = 0;
    // The second six-byte answer does not fit a 3-byte buffer: 3 bytes are filled, the call
    // reports -8, and the rest is discarded, so nothing is left to receive.
    EXPECT_EQ(LibUsb::get().bulk(host.handle(), kIn, small, 3, &transferred, 100), -8); // overflow
    EXPECT_EQ(transferred, 3);
    EXPECT_EQ(host.receive(30).result, kErrorTimeout);

    // A write asked to answer returns the value it now holds.
    const Host::Transfer echo = host.request(polePairs, true, 4, le32(7));
    // The data after the two-byte echo is the stored 7, so the write was applied before the answer
    // was built.
    EXPECT_EQ(hex(Bytes(echo.bytes.begin() + 2, echo.bytes.end())), "07000000");
}

} // namespace
} // namespace rv::test::usbsim
