// UsbTransport against the emulated device: lifecycle, the generic operations and every command
// operation, checked by the requests it puts on the wire and by what the device then holds.
#include "transport/usb_transport.h"

#include "usb/usb_test_support.h"

#include <QFile>

#include <functional>

using namespace rv;
using rv::test::callOf;
using rv::test::readOf;
using rv::test::WireRequest;
using rv::test::writeFloat;
using rv::test::writeInt;

namespace {

// Each test gets a UsbTransport built on a TappedDevice, so it can check both the requests on the
// wire and what the device then holds.
class UsbTransportTest : public rv::test::UsbSimFixture
{
protected:
    void SetUp() override
    {
        UsbSimFixture::SetUp();
        // tap stays a raw pointer while the transport owns the device; it remains valid until
        // transport.reset() in TearDown.
        auto device = std::make_unique<rv::test::TappedDevice>();
        tap = device.get();
        transport = std::make_unique<UsbTransport>(DwLocalizations(true), std::move(device));
    }
    void TearDown() override
    {
        transport.reset();
        UsbSimFixture::TearDown();
    }
    void connected()
    {
        // The requests that fetch the tree are cleared, so a test's record starts with its own.
        ASSERT_TRUE(transport->connect());
        tap->clear();
    }
    std::optional<Number> value(const char *path)
    {
        // A failed get records its error text and gives nullopt.
        const auto v = transport->oGet(endpointPath(path));
        EXPECT_TRUE(v.ok()) << path << ": " << v.error().toStdString();
        return v ? v.value() : std::nullopt;
    }
    void useSmallDescription()
    {
        // The description file is written into the test's temporary folder and selected before
        // connect, which is when the tree is fetched.
        const QString path = tempPath(QStringLiteral("small.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rv::test::smallDescription());
        file.close();
        rv::test::useSimDescription(path);
    }

    rv::test::TappedDevice *tap = nullptr;
    std::unique_ptr<UsbTransport> transport;
};

TEST_F(UsbTransportTest, connectFetchesTheTreeAndRestartForgetsIt)
{
    EXPECT_TRUE(transport->isAvailable());
    EXPECT_FALSE(transport->isConnected());
    // Before connect there is no tree: no JSON and no values.
    EXPECT_TRUE(transport->oGetJson().isEmpty());
    EXPECT_FALSE(value("vbus_voltage")) << "no tree yet";

    ASSERT_TRUE(transport->connect());
    EXPECT_TRUE(transport->isConnected());
    EXPECT_GT(transport->oGetJson().size(), 20);
    const auto vbus = value("vbus_voltage");
    ASSERT_TRUE(vbus);
    EXPECT_TRUE(vbus->isReal());
    EXPECT_NEAR(vbus->toDouble(), 24.0, 1.0);
    EXPECT_EQ(value("axis0.current_state"), Number::integer(1));

    // restart forgets the tree, so values are gone until connect fetches it again.
    transport->restart();
    EXPECT_FALSE(transport->isConnected());
    EXPECT_FALSE(value("vbus_voltage"));
    ASSERT_TRUE(transport->connect());
    EXPECT_TRUE(transport->isConnected());

    // Unplugged, a restarted transport sees no device and cannot connect.
    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
    transport->restart();
    EXPECT_FALSE(transport->isAvailable());
    EXPECT_FALSE(transport->connect());
}

TEST_F(UsbTransportTest, genericOperationsWalkPathsAndPassTypeFailuresOn)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    EXPECT_FALSE(value("axis0.no_such_thing"));
    EXPECT_FALSE(value("axis0")) << "an object is not a value";

    // serial_number is a uint64 and does not read as a number: the get fails with this message.
    const auto uint64 = transport->oGet(endpointPath("serial_number"));
    ASSERT_FALSE(uint64.ok());
    EXPECT_EQ(uint64.error(), QStringLiteral("Not an int"));

    // A real written to an integer endpoint is truncated; to a float endpoint kept.
    transport->oSet(endpointPath("axis0.controller.config.input_mode"), Number::real(2.9));
    transport->oSet(endpointPath("axis0.controller.input_vel"), Number::integer(3));
    transport->oSet(endpointPath("axis0.missing"), Number::integer(3));
    transport->oSet(endpointPath("axis0"), Number::integer(3));
    EXPECT_EQ(tap->requests(), (std::vector<WireRequest>{writeInt(*transport, "axis0.controller.config.input_mode", 2),
                                                          writeFloat(*transport, "axis0.controller.input_vel", 3.0f)}));

    // test_function gives back the argument it was passed.
    const auto counted = transport->oCall(endpointPath("test_function"), {Number::integer(5)});
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(counted.value(), std::vector<Number>{Number::integer(5)});
    EXPECT_TRUE(transport->oCall(endpointPath("no_function")).value().empty());
    const auto notAFunction = transport->oCall(endpointPath("vbus_voltage"));
    ASSERT_FALSE(notAFunction.ok());
    EXPECT_EQ(notAFunction.error(), QStringLiteral("Not a function"));
}

TEST_F(UsbTransportTest, commandOperationsPutTheirRequestsOnTheWireInOrder)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    UsbTransport &t = *transport;
    struct Case
    {
        const char *name;
        std::function<bool()> run;
        std::vector<WireRequest> expected;
    };
    // Each case is compared request by request, order included, after clearing the tap.
    const Case cases[] = {
        {"oStartMotor", [&] { return t.oStartMotor(); }, {writeInt(t, "axis0.requested_state", 8)}},
        {"oStopMotor", [&] { return t.oStopMotor(); }, {writeInt(t, "axis0.requested_state", 1)}},
        {"oClearErrors", [&] { return t.oClearErrors(); }, {callOf(t, "clear_errors")}},
        {"oSetTargetSpeed", [&] { return t.oSetTargetSpeed(2.5); }, {writeFloat(t, "axis0.controller.input_vel", 2.5f)}},
        {"oSetTargetTorque", [&] { return t.oSetTargetTorque(-0.3); },
         {writeFloat(t, "axis0.controller.input_torque", -0.3f)}},
        {"oSetTargetPosition", [&] { return t.oSetTargetPosition(1.25); },
         {writeFloat(t, "axis0.controller.input_pos", 1.25f)}},
        {"oSetTargetMit", [&] { return t.oSetTargetMit(1.5, 2.0, 0.3, 10, 0.5); },
         {writeFloat(t, "axis0.controller.input_mit_kp", 10.0f), writeFloat(t, "axis0.controller.input_mit_kd", 0.5f),
          writeFloat(t, "axis0.controller.input_vel", 2.0f), writeFloat(t, "axis0.controller.input_torque", 0.3f),
          writeFloat(t, "axis0.controller.input_pos", 1.5f)}},
        {"oSetInputMode", [&] { return t.oSetInputMode(5); }, {writeInt(t, "axis0.controller.config.input_mode", 5)}},
        {"oSetControlMode", [&] { return t.oSetControlMode(2); },
         {writeInt(t, "axis0.controller.config.control_mode", 2)}},
        {"oResetConfig", [&] { return t.oResetConfig(); }, {callOf(t, "erase_configuration")}},
        {"oCalibrateMotor", [&] { return t.oCalibrateMotor(); },
         {callOf(t, "clear_errors"), writeInt(t, "axis0.requested_state", 3)}},
        {"oSaveCalibrated", [&] { return t.oSaveCalibrated(); },
         {writeInt(t, "axis0.motor.config.pre_calibrated", 1), writeInt(t, "axis0.encoder.config.pre_calibrated", 1)}},
        {"oResetMotorCalibration", [&] { return t.oResetMotorCalibration(); },
         {writeInt(t, "axis0.motor.config.pre_calibrated", 0)}},
        {"oResetEncCalibration", [&] { return t.oResetEncCalibration(); },
         {writeInt(t, "axis0.encoder.config.pre_calibrated", 0)}},
    };
    for (const Case &c : cases) {
        tap->clear();
        EXPECT_TRUE(c.run()) << c.name;
        EXPECT_EQ(tap->requests(), c.expected) << c.name;
    }
}

TEST_F(UsbTransportTest, saveConfigurationCallsAndThenReadsItsResult)
{
    // A function's result is not a member of the tree; its id comes from the function's outputs.
    ASSERT_NO_FATAL_FAILURE(connected());
    const Endpoint *save = transport->find(endpointPath("save_configuration"));
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(save->outputs().size(), 1u);
    tap->clear();
    ASSERT_TRUE(transport->oSaveConfig());
    EXPECT_EQ(tap->requests(), (std::vector<WireRequest>{callOf(*transport, "save_configuration"),
                                                          WireRequest{save->outputs()[0]->id(), true, 1, {}}}));
}

TEST_F(UsbTransportTest, readingOperationsAndWhatTheyAnswer)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    EXPECT_EQ(transport->oGetInputMode(), 1);
    EXPECT_EQ(transport->oGetControlMode(), 3);
    EXPECT_EQ(transport->oGetDirection(), 1);
    EXPECT_EQ(transport->oGetFirmwareVersion(), QStringLiteral("0.5.6"));
    EXPECT_EQ(transport->oGetHardwareVersion(), QStringLiteral("3.6.56"));

    // While the motor's flag reads 1, both flags are read: two requests.
    tap->clear();
    EXPECT_TRUE(transport->oIsMotorCalibrated());
    EXPECT_EQ(tap->requests().size(), 2u);

    // Once the motor's flag is 0, the check stops after that first read.
    ASSERT_TRUE(transport->oResetMotorCalibration());
    tap->clear();
    EXPECT_FALSE(transport->oIsMotorCalibrated());
    EXPECT_EQ(tap->requests(), (std::vector<WireRequest>{readOf(*transport, "axis0.motor.config.pre_calibrated", 1)}))
        << "the encoder's flag is not read once the motor's is 0";
}

TEST_F(UsbTransportTest, setZeroWritesThePositionItReadAsTheIndexOffset)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    // Put the (idle) rotor somewhere, so the offset is not a zero that could come from anywhere.
    ASSERT_TRUE(transport->oCall(endpointPath("axis0.encoder.set_linear_count"), {Number::integer(12288)}).ok());
    // set_linear_count 12288 puts the estimate at 12288 / 16384 = 0.75.
    const auto position = value("axis0.encoder.pos_estimate");
    ASSERT_TRUE(position);
    ASSERT_NEAR(position->toDouble(), 0.75, 1e-6) << "12288 counts of 16384";

    tap->clear();
    // A 4-byte read of the position, then a write of that same 0.75 as the offset.
    ASSERT_TRUE(transport->oSetZero());
    const auto requests = tap->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], readOf(*transport, "axis0.encoder.pos_estimate", 4));
    EXPECT_EQ(requests[1], writeFloat(*transport, "axis0.encoder.config.index_offset", 0.75f));
    EXPECT_NEAR(value("axis0.encoder.config.index_offset")->toDouble(), 0.75, 1e-6);
}

TEST_F(UsbTransportTest, setZeroWritesNothingWhenThePositionReadFails)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    // The 0.4 set here is what must survive each failed zeroing.
    transport->oSet(endpointPath("axis0.encoder.config.index_offset"), Number::real(0.4));

    // Short answers (half the float) and no answers at all: a failed read must not wipe the zero.
    for (const char *fault : {"ROTAVISOR_USB_SIM_SHORT", "ROTAVISOR_USB_SIM_SILENT"}) {
        // Each fault gives exactly one read and no write; once the switch is off, the offset still
        // reads 0.4.
        rv::test::setSimSwitch(fault, true);
        tap->clear();
        EXPECT_FALSE(transport->oSetZero()) << fault;
        const auto requests = tap->requests();
        ASSERT_EQ(requests.size(), 1u) << fault;
        EXPECT_EQ(requests[0], readOf(*transport, "axis0.encoder.pos_estimate", 4)) << fault;
        rv::test::setSimSwitch(fault, false);
        EXPECT_NEAR(value("axis0.encoder.config.index_offset")->toDouble(), 0.4, 1e-6) << fault;
    }
}

TEST_F(UsbTransportTest, aCheckedReadFailsOnAShortAnswerInsteadOfReadingZero)
{
    // What `odrive get` prints: with half of every answer lost, no type may read as 0.
    ASSERT_NO_FATAL_FAILURE(connected());
    const struct
    {
        const char *path;
        bool isFloat;
    } cases[] = {
        {"vbus_voltage", true},                        // float, 4 bytes
        {"axis0.encoder.config.cpr", false},           // int32, 4 bytes
        {"axis0.encoder.error", false},                // uint16, 2 bytes
        {"axis0.controller.config.input_mode", false}, // uint8, 1 byte
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto whole = transport->readOnWire(endpointPath(c.path));
        ASSERT_TRUE(whole) << whole.error().toStdString();
        EXPECT_EQ(whole.value().isReal(), c.isFloat);
        // Integers are compared with oGet; floats are not, since their values can change between
        // the two reads.
        if (!c.isFloat) { // a live float may move between two reads
            EXPECT_EQ(whole.value(), *value(c.path));
        }

        // Short answers are switched on only for this one read, so the next case starts whole.
        rv::test::setSimSwitch("ROTAVISOR_USB_SIM_SHORT", true);
        const auto cut = transport->readOnWire(endpointPath(c.path));
        rv::test::setSimSwitch("ROTAVISOR_USB_SIM_SHORT", false);
        ASSERT_FALSE(cut);
        EXPECT_TRUE(cut.error().startsWith(QStringLiteral("short answer"))) << cut.error().toStdString();
    }
    // Nodes that hold no number are refused without a request.
    for (const char *path : {"axis0", "serial_number", "clear_errors", "axis0.nothing"})
        EXPECT_FALSE(transport->readOnWire(endpointPath(path))) << path;
}

TEST_F(UsbTransportTest, commandOperationsReportRequestsThatFailed)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
    EXPECT_FALSE(transport->oStartMotor());
    EXPECT_FALSE(transport->oClearErrors());
    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", false);
    transport->restart();
    EXPECT_FALSE(transport->oStopMotor()) << "not connected";
    ASSERT_TRUE(transport->connect());
    EXPECT_TRUE(transport->oStopMotor());
}

TEST_F(UsbTransportTest, aTreeWithoutSomeEndpointsGivesTheNeutralAnswers)
{
    ASSERT_NO_FATAL_FAILURE(useSmallDescription());
    ASSERT_TRUE(transport->connect());
    // input_mode is missing and control_mode is a float: both give -1. direction, a float here,
    // gives 0.
    EXPECT_EQ(transport->oGetInputMode(), -1) << "missing";
    EXPECT_EQ(transport->oGetControlMode(), -1) << "a float is not an integer";
    EXPECT_EQ(transport->oGetDirection(), 0);
    // Parts that are missing or not numbers read as "null" in the version strings.
    EXPECT_EQ(transport->oGetFirmwareVersion(), QStringLiteral("0.5.null"));
    EXPECT_EQ(transport->oGetHardwareVersion(), QStringLiteral("null.null.null"));
    EXPECT_FALSE(transport->oIsMotorCalibrated());
    tap->clear();
    // pos_estimate is a uint32 in this tree, so oSetZero fails without putting any request on the
    // wire.
    EXPECT_FALSE(transport->oSetZero()) << "a position that is not a float is not read";
    EXPECT_TRUE(tap->requests().empty());
    // requested_state is absent, yet starting the motor still succeeds.
    EXPECT_TRUE(transport->oStartMotor()) << "a missing endpoint is skipped, not a failure";
}

} // namespace
