/*
 * Runs the serial link on the event loop's thread: tryConnect checks the selected port against the
 * port list, opens and configures it, and starts a SerialReader whose chunks and errors come back
 * through onChunk and onReaderError. Every close bumps m_generation, so callbacks still queued
 * from an earlier reader see a different number and are ignored. m_port keeps its object after
 * closing, so its name and isOpen() can still be asked. Sends go through the shared 20 ms spacing
 * and ticket queue before sendSync writes them.
 */
#include "transport/serial_transport.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_reader.h"

#include <QTimer>

#include <exception>

namespace rv {

namespace {

const QString kStatusException =
    QStringLiteral("Exception encountered while getting serial port connection status, error: ");

} // namespace

SerialTransport::SerialTransport(UiContext uiContext, Preferences &prefs,
                                 std::unique_ptr<SerialPortDriver> driver, const Clock &clock,
                                 QObject *parent)
    : QObject(parent), m_ui(uiContext), m_prefs(prefs), m_driver(std::move(driver)), m_spacing(clock)
{
    // Only a missing entry is filled in; an existing selection, including kNoDevice, is left as it
    // is.
    if (!m_prefs.contains(kSelectedDeviceKey))
        m_prefs.setString(kSelectedDeviceKey, kNoDevice);
}

SerialTransport::~SerialTransport()
{
    // The reader must be joined before the port and this object go away.
    closePort();
}

std::optional<QString> SerialTransport::selectedName() const
{
    return m_prefs.getString(kSelectedDeviceKey);
}

QString SerialTransport::portName() const
{
    // closePort does not reset m_port, so this still names the last opened port after a
    // disconnect.
    return m_port ? m_port->name() : QString();
}

QStringList SerialTransport::listPorts()
{
    QStringList ports = m_driver->listPorts();
    // A pseudo-terminal (simulator, socat) is never in the library's list; show it while selected.
    const auto selected = selectedName();
    if (selected && !ports.contains(*selected) && isTerminalDevicePath(*selected))
        ports << *selected;
    return ports;
}

bool SerialTransport::isAvailable()
{
    try {
        // Reloaded first so that a selection just made on the parameters page (or by the
        // command-line tool) is seen, and so that listPorts() shows a newly selected terminal path.
        m_prefs.reload();
        // Example: ports ["/dev/ttyS0"] with "/dev/ttyUSB0" selected gives false; an empty list
        // gives false without looking at the selection.
        const QStringList ports = listPorts();
        if (!ports.isEmpty()) {
            const auto selected = selectedName();
            if (selected && ports.contains(*selected))
                return true;
        }
        // Only the flag is cleared; an open port and its reader run on until isConnected or
        // disconnect closes them.
        m_connected = false; // the port is not closed here
        return false;
    } catch (const std::exception &e) {
        DebugLogger::e(kStatusException + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool SerialTransport::isConnected()
{
    try {
        const auto selected = selectedName();
        // Unlike isAvailable, this reads the preferences without reloading them.
        if (selected && m_port && m_port->name() == *selected) {
            m_connected = m_port->isOpen();
        } else {
            // No selection, or it has changed since the port was opened (or nothing was opened).
            closePort();
            m_connected = false;
        }
    } catch (const std::exception &e) {
        DebugLogger::e(kStatusException + QString::fromLocal8Bit(e.what()));
    }
    // After an exception the flag keeps its previous value.
    return m_connected;
}

void SerialTransport::connect(DataHandler onData, ConnectDone done)
{
    bool ok = false;
    try {
        ok = tryConnect(std::move(onData));
    } catch (const std::exception &e) {
        DebugLogger::e(m_ui.toLocal(QStringLiteral("连接串口出现异常")) + QStringLiteral(", error: ")
                       + QString::fromLocal8Bit(e.what()));
        m_connected = false;
        ok = false;
    }
    // The QTimer context is this object, so `done` is never called if the transport is destroyed
    // first; the error text passed is always empty.
    if (done)
        QTimer::singleShot(0, this, [done = std::move(done), ok] { done(ok, QString()); });
}

bool SerialTransport::tryConnect(DataHandler onData)
{
    const QStringList ports = listPorts();
    if (ports.isEmpty()) {
        DebugLogger::i(m_ui.toLocal(QStringLiteral("没有找到串口设备!")));
        m_connected = false;
        return false;
    }
    DebugLogger::i(m_ui.toLocal(QStringLiteral("找到串口设备")) + QStringLiteral(": ") + nameListText(ports));

    const auto selected = selectedName();
    if (!selected) {
        DebugLogger::w(m_ui.toLocal(QStringLiteral("请选择串口设备!")));
        m_connected = false;
        return false;
    }
    if (!ports.contains(*selected)) {
        DebugLogger::w(m_ui.toLocal(QStringLiteral("请选择正确的串口设备!")));
        m_connected = false;
        return false;
    }

    // A new port object every time; the previous one is closed rather than left open unowned.
    closePort();
    m_connected = false;
    // The driver may return no port object; the check below treats that like a failed open.
    m_port = m_driver->create(*selected);
    QString error;
    if (!m_port || !m_port->open(&error)) {
        DebugLogger::w(m_ui.toLocal(QStringLiteral("无法打开串口")) + QStringLiteral(": ") + *selected);
        if (m_port && m_port->openDeniedAccess())
            reportAccessDenied(*selected);
        return false;
    }
    // Clearing the remembered text lets a later denial on any port be reported again.
    m_accessDeniedMessage.clear();
    // Resets to the default settings, undoing any earlier reconfigure.
    m_settings = SerialSettings{};
    if (!m_port->configure(m_settings, &error)) {
        // libserialport's settings failing is the original's exception while connecting.
        m_port->close();
        DebugLogger::e(m_ui.toLocal(QStringLiteral("连接串口出现异常")) + QStringLiteral(", error: ") + error);
        return false;
    }
    DebugLogger::i(m_ui.toLocal(QStringLiteral("打开串口设备")) + QStringLiteral(": ") + *selected);
    m_connected = true;

    m_onData = std::move(onData);
    // Example: closePort above moved the generation to 4, so this reader's callbacks carry 5; any
    // later closePort makes them 6-stale.
    const quint64 generation = ++m_generation;
    m_reader = std::make_unique<SerialReader>(
        *m_port, this,
        [this, generation](const QByteArray &chunk, std::chrono::steady_clock::time_point readAt) {
            onChunk(generation, chunk, readAt);
        },
        [this, generation](const QString &err) { onReaderError(generation, err); });
    return true;
}

void SerialTransport::reportAccessDenied(const QString &device)
{
    const QString message = serialAccessDeniedText(device);
    // The supervision retries every two seconds; the user needs to hear it once.
    if (message == m_accessDeniedMessage)
        return;
    // Example: two denials on the same device log once; a denial on another device changes the
    // text and is reported.
    m_accessDeniedMessage = message;
    DebugLogger::e(message);
    if (m_onAccessDenied)
        m_onAccessDenied(message);
}

void SerialTransport::onChunk(quint64 generation, const QByteArray &chunk, std::chrono::steady_clock::time_point readAt)
{
    // Chunks still queued from a port that has since been closed are dropped.
    if (generation != m_generation || !m_port || !m_port->isOpen())
        return;
    // Read before the last discardInput(): stale, though its event runs only now.
    if (readAt < m_discardBefore)
        return;
    // Set before the handler runs, so a handler asking lastChunkAt() gets this chunk's read time.
    m_lastChunkAt = readAt;
    if (m_onData)
        m_onData(chunk, true);
}

void SerialTransport::onReaderError(quint64 generation, const QString &error)
{
    if (generation != m_generation)
        return;
    // The reader posts its error and then ends, so joining it here does not wait on a running
    // loop.
    closePort();
    m_connected = false;
    DebugLogger::e(m_ui.toLocal(QStringLiteral("串口出现错误")) + QStringLiteral(", error: ") + error);
    if (m_onLost)
        m_onLost(error);
}

void SerialTransport::stopReader()
{
    if (m_reader) {
        m_reader->stop();
        // Destroying the reader after stop() leaves nothing that could post to this object.
        m_reader.reset();
    }
}

void SerialTransport::closePort()
{
    stopReader();
    if (m_port)
        m_port->close();
    // Bumped even with no port, so any callback captured earlier becomes stale.
    ++m_generation;
}

void SerialTransport::discardInput()
{
    // Taken on the same steady clock as the reader's readAt, and before the port's own discard, so
    // chunks read up to this moment are rejected in onChunk.
    m_discardBefore = std::chrono::steady_clock::now();
    if (m_port && m_port->isOpen())
        m_port->discardInput();
}

bool SerialTransport::reconfigure(const SerialSettings &settings, QString *error)
{
    if (!m_port || !m_port->isOpen()) {
        if (error)
            *error = QStringLiteral("no serial port is open");
        return false;
    }
    QString why;
    if (!m_port->configure(settings, &why)) {
        DebugLogger::w(QStringLiteral("serial port ") + m_port->name() + QStringLiteral(" refuses ")
                       + serialSettingsText(settings) + QStringLiteral(": ") + why);
        if (error)
            *error = why;
        return false;
    }
    // The stored settings change only when the port accepted them.
    m_settings = settings;
    DebugLogger::i(QStringLiteral("serial port ") + m_port->name() + QStringLiteral(" set to ") + serialSettingsText(settings));
    return true;
}

void SerialTransport::disconnect()
{
    closePort();
    m_connected = false;
    DebugLogger::w(m_ui.toLocal(QStringLiteral("串口连接断开!")));
}

void SerialTransport::send(const QByteArray &packet)
{
    // The flag is checked only when the send is scheduled; a port closed during the spacing delay
    // is handled by sendSync.
    if (!m_connected)
        return;
    try {
        sendAsync(packet, [this, packet](SendResult r) {
            const int length = static_cast<int>(packet.size());
            if (r.written < length) {
                DebugLogger::w(m_ui.toLocal(QStringLiteral("串口传输出错!"))
                               + QStringLiteral("(sent: %1, dataLength: %2, data: ").arg(r.written).arg(length)
                               + byteListText(packet) + QLatin1Char(')'));
            } else {
                DebugLogger::v(m_ui.toLocal(QStringLiteral("串口传输成功!"))
                               + QStringLiteral("(retry: %1, dataLength: %2, data: ").arg(r.attempts).arg(length)
                               + byteListText(packet) + QLatin1Char(')'));
            }
        });
    } catch (const std::exception &e) {
        DebugLogger::e(m_ui.toLocal(QStringLiteral("发送串口数据出现异常")) + QStringLiteral(", error: ")
                       + QString::fromLocal8Bit(e.what()));
    }
}

void SerialTransport::sendAsync(const QByteArray &packet, SendDone done)
{
    // Example: a send 5 ms after the previous scheduling waits 20 ms; one 30 ms after it is
    // written on the next turn.
    const int delayMs = m_spacing.schedule();
    // The ticket is taken after scheduling, so dropQueuedSends counts this send until its timer
    // redeems it.
    const std::uint64_t ticket = m_queued.take();
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, ticket, packet, done = std::move(done)] {
        if (!m_queued.redeem(ticket))
            return; // dropped while it waited
        const SendResult result = sendSync(packet);
        if (done)
            done(result);
    });
}

SendResult SerialTransport::sendSync(const QByteArray &packet)
{
    SendResult result;
    const int length = static_cast<int>(packet.size());
    // With no open port every attempt counts as -1; a 10-byte packet then ends with written 0 and
    // attempts 51.
    SerialPort *port = (m_port && m_port->isOpen()) ? m_port.get() : nullptr;
    // An empty packet still drains, then skips the loop and returns 0 written, 0 attempts.
    if (port)
        port->drain();
    // DECISION: a partial write is continued with the bytes not yet written, so a packet is never
    // sent twice in part; the count is the total written.
    while (result.written < length) {
        // Example: writes of 4, 0 and 6 bytes for a 10-byte packet end with written 10 and
        // attempts 3; never finishing stops at 51.
        if (result.attempts >= kMaxSendAttempts) {
            ++result.attempts;
            break;
        }
        const int n = port ? port->writeNonBlocking(packet.constData() + result.written, length - result.written)
                           : -1;
        // A zero or negative result still uses up an attempt but advances nothing.
        if (n > 0)
            result.written += n;
        ++result.attempts;
    }
    return result;
}

} // namespace rv
