// The environment switches that turn the board into a faulty or absent device.
#include "usb_sim_host.h"

#include <QElapsedTimer>

namespace rv::test::usbsim {
namespace {

using SwitchTest = UsbSimTest;

TEST_F(SwitchTest, unpluggedBoardCannotBeOpenedAndOpenHandlesLoseIt)
{
    Host host;
    ASSERT_TRUE(host.open());
    // The switch also affects a handle that is already open: a fresh open returns null, and a
    // request on the existing handle fails with kErrorNoDevice.
    setSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
    const LibUsb &usb = LibUsb::get();
    EXPECT_EQ(usb.open(usb.context, kVendorId, kProductId), nullptr);
    EXPECT_EQ(host.request(2, true, 4).result, kErrorNoDevice);

    setSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", false);
    // open() succeeds here although the first Host never closed, so clearing the switch leaves the
    // board free to be opened and claimed by a new session.
    Host again;
    EXPECT_TRUE(again.open());
}

TEST_F(SwitchTest, silentBoardLetsInTransfersRunIntoTheirTimeOut)
{
    Host host;
    ASSERT_TRUE(host.open());
    setSwitch("ROTAVISOR_USB_SIM_SILENT", true);
    const uint16_t crc = crc16(Host::defaultDescription());
    // The packet is built by hand because request() would wait for the answer itself; sending
    // still succeeds while the board is silent.
    ASSERT_EQ(host.send(requestPacket(0x81, 2, true, 4, {}, crc)), kSuccess);
    QElapsedTimer timer;
    timer.start();
    const Host::Transfer answer = host.receive(150);
    EXPECT_EQ(answer.result, kErrorTimeout);
    EXPECT_TRUE(answer.bytes.empty());
    // 140 rather than 150 leaves slack for timer rounding while still showing that the receive
    // waited out its whole timeout.
    EXPECT_GE(timer.elapsed(), 140);

    setSwitch("ROTAVISOR_USB_SIM_SILENT", false);
    // The silent request's answer is never queued, so even after the switch is cleared the next
    // receive finds nothing.
    EXPECT_EQ(host.receive(30).result, kErrorTimeout) << "nothing was left over from the silent request";
    EXPECT_EQ(host.read(2, 4).size(), 4u);
}

TEST_F(SwitchTest, shortAnswersLoseHalfTheirData)
{
    Host host;
    ASSERT_TRUE(host.open());
    setSwitch("ROTAVISOR_USB_SIM_SHORT", true);
    // With 8 requested, each answer carries half the endpoint's own width: vbus_voltage's 4 bytes
    // give 2, the one-byte current_state gives 0, and the eight-byte motor.error gives 4.
    const struct { const char *path; std::size_t dataBytes; } cases[] = {
        {"vbus_voltage", 2}, {"axis0.current_state", 0}, {"axis0.motor.error", 4},
    };
    for (const auto &c : cases) {
        const Host::Transfer answer = host.request(
            static_cast<uint16_t>(host.endpoint(QString::fromLatin1(c.path)).id), true, 8);
        EXPECT_EQ(answer.result, kSuccess) << c.path;
        EXPECT_EQ(answer.bytes.size(), 2 + c.dataBytes) << c.path;
    }
    // le32(0) is the description offset that endpoint 0 requires; the description chunk is
    // shortened as well.
    const Host::Transfer chunk = host.request(0, true, 64, le32(0));
    EXPECT_EQ(chunk.bytes.size(), 2u + 30u);
}

} // namespace
} // namespace rv::test::usbsim
