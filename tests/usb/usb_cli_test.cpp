// rotavisor-cli over USB, run as a user would run it, against the emulated device (the program
// finds it on LD_LIBRARY_PATH like any libusb, and shares this test's board state file).
#include "e2e/cli_process.h"
#include "usb/usb_test_support.h"

#include <QRegularExpression>

using rv::test::runCli;

namespace {

using UsbCliTest = rv::test::UsbSimFixture;

// Turns the UTF-8 literals into the argument list runCli takes.
QStringList args(std::initializer_list<const char *> words)
{
    QStringList out;
    for (const char *w : words)
        out << QString::fromUtf8(w);
    return out;
}

TEST_F(UsbCliTest, linkSaysUsb)
{
    const auto r = runCli(args({"link"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("connected via usb\n"));
}

// Each tree line reads "name [id] type", indented two spaces per level. The line right after axis0
// is its first child at one level deep. pre_calibrated sits three levels deep under
// axis0.encoder.config. The JSON form must begin with the entry for id 0.
TEST_F(UsbCliTest, treeListsEndpointsWithIdsAndTypesIndentedByDepth)
{
    const auto r = runCli(args({"odrive", "tree"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_GT(lines.size(), 500);
    EXPECT_TRUE(lines.contains(QStringLiteral("vbus_voltage [2] float")));
    const qsizetype axis = lines.indexOf(QStringLiteral("axis0 object"));
    ASSERT_GE(axis, 0);
    EXPECT_EQ(lines.at(axis + 1), QStringLiteral("  error [130] uint32"));
    EXPECT_TRUE(lines.contains(QStringLiteral("      pre_calibrated [349] bool"))) << "axis0.encoder.config";

    const auto json = runCli(args({"--json", "odrive", "tree"}));
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.out.startsWith(QStringLiteral("[{\"access\":\"r\",\"id\":0,")));
}

TEST_F(UsbCliTest, getSetAndCallEndpoints)
{
    struct Case
    {
        QStringList arguments;
        int exitCode;
        // Anchored with ^ and $ below, so an empty pattern demands empty standard output.
        QString out; // a regular expression for the whole output
    };
    // Cases run in order against shared device state. A set is seen by the get that follows it.
    // Exit code 2 covers bad arguments (a non-number value, a missing path, an unknown
    // subcommand). Code 4 covers what the device or endpoint refuses: 256 overflows input_mode,
    // 1e300 exceeds a float's range of about 3.4e38, and read-only or non-value paths are refused
    // too. 4000000000 is accepted for the node id since it is below 4294967295.
    const Case cases[] = {
        {args({"odrive", "get", "vbus_voltage"}), 0, QStringLiteral("2\\d\\.\\d+\n")},
        {args({"odrive", "get", "axis0.controller.config.input_mode"}), 0, QStringLiteral("1\n")},
        {args({"odrive", "set", "axis0.controller.config.input_mode", "2"}), 0, QString()},
        {args({"odrive", "get", "axis0.controller.config.input_mode"}), 0, QStringLiteral("2\n")},
        {args({"odrive", "set", "axis0.controller.input_vel", "1.5"}), 0, QString()},
        {args({"odrive", "get", "axis0.controller.input_vel"}), 0, QStringLiteral("1\\.5\n")},
        {args({"odrive", "call", "test_function", "3"}), 0, QStringLiteral("3\n")},
        {args({"--json", "odrive", "call", "test_function", "4"}), 0,
         QStringLiteral("\\{\"path\":\"test_function\",\"results\":\\[7\\]\\}\n")},
        {args({"--json", "odrive", "get", "fw_version_minor"}), 0,
         QStringLiteral("\\{\"path\":\"fw_version_minor\",\"value\":5\\}\n")},
        {args({"odrive", "get", "axis0"}), 4, QString()},
        {args({"odrive", "get", "serial_number"}), 4, QString()},
        {args({"odrive", "get", "axis0.nothing"}), 4, QString()},
        {args({"odrive", "set", "clear_errors", "1"}), 4, QString()},
        // Writes the device would ignore or could not take whole are refused, not reported done.
        {args({"odrive", "set", "vbus_voltage", "30"}), 4, QString()},
        {args({"odrive", "set", "serial_number", "1"}), 4, QString()},
        {args({"odrive", "set", "axis0.controller.config.input_mode", "256"}), 4, QString()},
        {args({"odrive", "set", "axis0.controller.config.vel_limit", "1e300"}), 4, QString()},
        {args({"odrive", "set", "axis0.config.can.node_id", "4000000000"}), 0, QString()},
        {args({"odrive", "get", "axis0.config.can.node_id"}), 0, QStringLiteral("4000000000\n")},
        {args({"odrive", "call", "vbus_voltage"}), 4, QString()},
        {args({"odrive", "call", "test_function"}), 4, QString()},
        {args({"odrive", "set", "vbus_voltage", "many"}), 2, QString()},
        {args({"odrive", "get"}), 2, QString()},
        {args({"odrive", "frobnicate"}), 2, QString()},
    };
    for (const Case &c : cases) {
        const auto r = runCli(c.arguments);
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + c.out + QLatin1Char('$')).match(r.out).hasMatch())
            << what << ": " << r.out.toStdString();
        // Every failing case must also explain itself on standard error.
        if (c.exitCode != 0) {
            EXPECT_FALSE(r.err.isEmpty()) << what;
        }
    }
}

// With the emulated device marked unplugged and a one-second timeout, the command must end with
// exit code 3, print nothing on standard output, and name the timeout on standard error.
TEST_F(UsbCliTest, withoutAUsbDeviceTheOdriveCommandGivesUpWithNoLink)
{
    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
    const auto r = runCli(args({"--timeout", "1", "odrive", "tree"}));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("no USB link within 1 s"))) << r.err.toStdString();
}

} // namespace
