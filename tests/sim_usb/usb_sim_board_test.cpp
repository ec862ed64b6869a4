// The board's functions and its life beyond one host process: saved configuration, reboot, DFU,
// and the state file.
#include "usb_sim_host.h"

#include "support/wait.h"

#include <QFile>
#include <QProcess>

namespace rv::test::usbsim {
namespace {

using BoardTest = UsbSimTest;

// The factory value of this gain is 0.16, as the erase checks below show.
const QString kVelGain = QStringLiteral("axis0.controller.config.vel_gain");
const QString kNodeId = QStringLiteral("axis0.config.can.node_id");

// Opens the board again once it is back on the bus.
bool reopenWhenBack(Host &host)
{
    // Polls open(), which fails while the board is off the bus, until it succeeds or the 5000
    // bound given to waitUntil runs out.
    return waitUntil([&host] { return host.open(); }, 5000);
}

// Three kinds of value are set here: a saved gain of 0.5, an unsaved 0.7, and input_vel, which is
// runtime state. After a reboot only the saved 0.5 remains, and input_vel is back to 0.
TEST_F(BoardTest, saveKeepsTheConfigurationThroughARebootAndEraseRestoresTheFactoryOne)
{
    Host host;
    ASSERT_TRUE(host.open());
    host.writeFloat(kVelGain, 0.5f);
    host.call(QStringLiteral("save_configuration"));
    EXPECT_EQ(host.readNumber(QStringLiteral("save_configuration.success")), 1);
    host.writeFloat(kVelGain, 0.7f);               // not saved: lost with the reboot
    host.writeFloat(QStringLiteral("axis0.controller.input_vel"), 3.0f); // not configuration either

    host.call(QStringLiteral("reboot"));
    const LibUsb &usb = LibUsb::get();
    // Opening straight through the library must fail during the reboot, so this check has to come
    // before reopenWhenBack.
    EXPECT_EQ(usb.open(usb.context, kVendorId, kProductId), nullptr) << "gone from the bus while it reboots";
    // Endpoint 2 on the handle opened before the reboot now fails with the no-device error.
    EXPECT_EQ(host.request(2, true, 4).result, kErrorNoDevice) << "old handles die with the reboot";
    // Closing first releases the stale handle, because open() would overwrite m_handle without
    // releasing it.
    host.close();
    ASSERT_TRUE(reopenWhenBack(host));
    EXPECT_FLOAT_EQ(host.readNumber(kVelGain), 0.5f);
    EXPECT_EQ(host.readNumber(QStringLiteral("axis0.controller.input_vel")), 0.0);
    EXPECT_EQ(host.readNumber(QStringLiteral("axis0.current_state")), 1);

    host.call(QStringLiteral("erase_configuration"));
    // Erasing takes effect at once, before any reboot.
    EXPECT_FLOAT_EQ(host.readNumber(kVelGain), 0.16f);
    host.call(QStringLiteral("reboot"));
    host.close();
    ASSERT_TRUE(reopenWhenBack(host));
    EXPECT_FLOAT_EQ(host.readNumber(kVelGain), 0.16f) << "the erased configuration stays erased";
}

TEST_F(BoardTest, clearErrorsClearsWhatAnInvalidStateRequestRaised)
{
    Host host;
    ASSERT_TRUE(host.open());
    // 42 is no valid state; the board answers by setting bit 0x1 in axis0.error.
    host.writeInt(QStringLiteral("axis0.requested_state"), 42);
    EXPECT_EQ(host.readNumber(QStringLiteral("axis0.error")), 0x1);
    // Setting the top-level error too shows that one clear_errors call clears both.
    host.writeInt(QStringLiteral("error"), 2);
    host.call(QStringLiteral("clear_errors"));
    EXPECT_EQ(host.readNumber(QStringLiteral("axis0.error")), 0);
    EXPECT_EQ(host.readNumber(QStringLiteral("error")), 0);
}

TEST_F(BoardTest, functionArgumentsAndResultsTravelThroughTheirOwnEndpoints)
{
    Host host;
    ASSERT_TRUE(host.open());
    // cnt keeps running across calls: 3, then 3+4=7, then 7-10=-3. The -10 is sent as its
    // two's-complement bits.
    const struct { int delta; int total; } calls[] = {{3, 3}, {4, 7}, {-10, -3}};
    for (const auto &c : calls) {
        host.writeInt(QStringLiteral("test_function.delta"), static_cast<uint32_t>(c.delta));
        host.call(QStringLiteral("test_function"));
        EXPECT_EQ(host.readNumber(QStringLiteral("test_function.cnt")), c.total);
    }
    // A function asked to answer answers with no data.
    const Host::Transfer answer = host.request(static_cast<uint16_t>(host.endpoint(QStringLiteral("clear_errors")).id), true, 64);
    // Two bytes means only the leading pair that comes before data in every answer.
    EXPECT_EQ(answer.bytes.size(), 2u);

    host.writeFloat(QStringLiteral("axis0.controller.input_pos"), 2.0f);
    host.writeFloat(QStringLiteral("axis0.controller.move_incremental.displacement"), 0.5f);
    // With from_input_pos set, the displacement is added to input_pos: 2.0 + 0.5 = 2.5.
    host.writeInt(QStringLiteral("axis0.controller.move_incremental.from_input_pos"), 1);
    host.call(QStringLiteral("axis0.controller.move_incremental"));
    EXPECT_FLOAT_EQ(host.readNumber(QStringLiteral("axis0.controller.input_pos")), 2.5f);
}

TEST_F(BoardTest, dfuModeTakesTheBoardAwayUntilItIsPowerCycled)
{
    Host host;
    ASSERT_TRUE(host.open());
    // Written but never saved, so the power cycle below brings back the factory id 1.
    host.writeInt(kNodeId, 9);
    host.call(QStringLiteral("enter_dfu_mode"));
    host.close();
    // Longer than a reboot takes, and it is still not back.
    QThread::msleep(900);
    EXPECT_FALSE(host.open());
    // DFU keeps the state file; only removing the file counts as a power cycle.
    EXPECT_TRUE(QFile::exists(statePath()));

    // Removing its state file is pulling the plug: it comes back factory-fresh.
    ASSERT_TRUE(QFile::remove(statePath()));
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.readNumber(kNodeId), 1);
}

TEST_F(BoardTest, stateOutlivesTheHostProcess)
{
    // An unusual value, so that its decimal text can be searched for in the state file.
    const int nodeId = 1234567;
    {
        Host host;
        ASSERT_TRUE(host.open());
        host.writeInt(kNodeId, nodeId);
        // Control mode 2 with requested state 8 and input_vel 2 sets the motor turning. The wait
        // makes sure it is moving before this Host closes.
        host.writeInt(QStringLiteral("axis0.controller.config.control_mode"), 2);
        host.writeInt(QStringLiteral("axis0.requested_state"), 8);
        host.writeFloat(QStringLiteral("axis0.controller.input_vel"), 2.0f);
        ASSERT_TRUE(waitUntil([&host] { return host.readNumber(QStringLiteral("axis0.encoder.vel_estimate")) > 1.5; }));
    }
    // The probe process needs the trailer; this Host is never opened and only looks up endpoint
    // ids.
    const QString crc = QString::number(crc16(Host::defaultDescription()));
    Host ids;
    const auto probe = [&](const QString &path, int size) {
        // The probe loads the emulated library itself, reads one endpoint with the given size and
        // trailer, and prints the answer data as hex.
        QProcess child;
        child.start(QStringLiteral(RV_USB_SIM_PROBE),
                    {QStringLiteral(RV_USB_SIM_LIBRARY), QString::number(ids.endpoint(path).id), QString::number(size), crc});
        EXPECT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return child.readAllStandardOutput().trimmed().toStdString();
    };
    // Another process sees the values and the running motor, which kept turning meanwhile.
    EXPECT_EQ(probe(kNodeId, 4), hex(le32(nodeId)));
    // State 8 read as one byte.
    EXPECT_EQ(probe(QStringLiteral("axis0.current_state"), 1), "08");
    const std::string velocity = probe(QStringLiteral("axis0.encoder.vel_estimate"), 4);
    Bytes raw;
    // Turns each pair of hex digits back into a byte, giving the float's little-endian bytes.
    for (std::size_t i = 0; i + 1 < velocity.size(); i += 2)
        raw.push_back(static_cast<uint8_t>(std::stoi(velocity.substr(i, 2), nullptr, 16)));
    EXPECT_GT(floatFrom(raw), 1.5f);

    // And the record on disk is an ordinary JSON file, written whole.
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Finding the decimal node id in the file text shows the value was stored as readable JSON.
    EXPECT_TRUE(file.readAll().contains(QByteArray::number(nodeId)));
}

} // namespace
} // namespace rv::test::usbsim
