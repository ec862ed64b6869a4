// Setting an open serial port to other settings and back, through the POSIX terminal driver on a
// real pseudo-terminal (the terminal keeps the rate; it drops the parity bit, which the firmware
// tests see at the driver seam).
#include "transport/transport_test_support.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "transport/serial_transport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

#include <termios.h>

using namespace rv;
using rv::test::waitUntil;

namespace {

speed_t speedOf(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    const bool ok = fd >= 0 && ::tcgetattr(fd, &t) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok ? ::cfgetospeed(&t) : speed_t(0);
}

TEST(SerialSettings, anOpenPortTakesOtherSettingsKeepsReadingAndGoesBack)
{
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    prefs.setString(SerialTransport::kSelectedDeviceKey, pty.slavePath());
    ManualClock clock;
    SerialTransport t(DwLocalizations(false), prefs, createSystemSerialPortDriver(), clock);

    QString error;
    EXPECT_FALSE(t.reconfigure({115200, SerialParity::Even}, &error));
    EXPECT_EQ(error, QStringLiteral("no serial port is open"));

    QByteArray chunks;
    std::optional<bool> connected;
    t.connect([&](const QByteArray &c, bool) { chunks += c; }, [&](bool ok, const QString &) { connected = ok; });
    ASSERT_TRUE(waitUntil([&] { return connected.has_value(); }));
    ASSERT_EQ(connected, true);
    EXPECT_EQ(speedOf(pty.slavePath()), speed_t(B921600));
    EXPECT_EQ(t.settings(), SerialSettings{});

    struct Case
    {
        SerialSettings settings;
        speed_t speed;
    };
    const Case cases[] = {
        {{115200, SerialParity::Even}, B115200},
        {{57600, SerialParity::Even}, B57600},
        {{}, B921600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(serialSettingsText(c.settings).toStdString());
        ASSERT_TRUE(t.reconfigure(c.settings, &error)) << error.toStdString();
        EXPECT_EQ(t.settings(), c.settings);
        EXPECT_EQ(speedOf(pty.slavePath()), c.speed);
        // The reader goes on through the change.
        chunks.clear();
        ASSERT_TRUE(pty.write("\x79"));
        EXPECT_TRUE(waitUntil([&] { return chunks == "\x79"; }));
    }

    // A rate the terminal does not know is refused, and the port keeps what it had.
    EXPECT_FALSE(t.reconfigure({12345, SerialParity::Even}, &error));
    EXPECT_EQ(error, QStringLiteral("unsupported baud rate 12345"));
    EXPECT_EQ(t.settings(), SerialSettings{});
    EXPECT_EQ(speedOf(pty.slavePath()), speed_t(B921600));
    EXPECT_EQ(serialSettingsText({115200, SerialParity::Even}), QStringLiteral("115200 8E1"));
    EXPECT_EQ(serialSettingsText({}), QStringLiteral("921600 8N1"));
}

} // namespace
