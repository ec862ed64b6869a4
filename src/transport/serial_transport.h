#pragma once

#include <chrono>

#include "common/localizations.h"
#include "transport/serial_port_driver.h"
#include "transport/transport_types.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace rv {

class Clock;
class Preferences;
class SerialPort;
class SerialPortDriver;
class SerialReader;

// Carries the ASPEP byte stream over the serial port selected under "selectedSerialDevice".
//
// Everything runs on the event loop's thread except the reader, which posts received chunks to
// this object. Completions (connect, sendAsync) always arrive on a later turn of the event loop.
class SerialTransport : public QObject
{
    Q_OBJECT
public:
    static inline const QString kSelectedDeviceKey = QStringLiteral("selectedSerialDevice");
    // The selection that names no port: the link goes over the network bridge only.
    static inline const QString kNoDevice = QStringLiteral("unknown");

    // Sets "selectedSerialDevice" to "unknown" when the store has no entry.
    SerialTransport(UiContext uiContext, Preferences &prefs, std::unique_ptr<SerialPortDriver> driver,
                    const Clock &clock, QObject *parent = nullptr);
    ~SerialTransport() override;

    // Ports present: the driver's list, plus the selected port when it is a terminal path that
    // exists but the list does not show.
    QStringList listPorts();

    // Whether the selected port is present (reloads the preferences first).
    bool isAvailable();
    // Whether the selected port is the one open and it is open; closes the port when the
    // selection has changed.
    bool isConnected();
    // Opens, configures and starts reading the selected port; `done` gets the result.
    void connect(DataHandler onData, ConnectDone done);
    void disconnect();

    // Fire-and-forget send of one packet, spaced 20 ms from the previous scheduling; dropped
    // silently while not connected.
    void send(const QByteArray &packet);
    // The spaced send: sendSync after 20 ms when the previous scheduling was no more than 20 ms
    // ago, else on the next turn of the event loop; `done` (may be empty) gets its result.
    void sendAsync(const QByteArray &packet, SendDone done);
    // Drops every send still waiting for its spacing: none of them is written, and their `done`
    // is never called. Returns how many there were.
    int dropQueuedSends() { return m_queued.dropAll(); }
    // Drain, then write with up to 50 attempts; a partial write is continued with the rest.
    // Blocks the event loop; used directly by the firmware updater.
    SendResult sendSync(const QByteArray &packet);
    // Drops every byte received so far: those waiting in the port and those read but not yet
    // handed on. The firmware updater calls it before each bootloader step, so an answer that
    // arrives late for an earlier step is never taken for the next one's.
    void discardInput();
    // When the reader took the chunk being handed on (or last handed on) from the port: the
    // moment it arrived, not the later one at which the event loop got round to it.
    std::chrono::steady_clock::time_point lastChunkAt() const { return m_lastChunkAt; }

    // Sets the open port to other settings (a chip's ROM bootloader wants even parity); the
    // reader goes on. False, with `error` set, when no port is open or the port refuses them.
    // Every connect sets the link's 921600 8N1 again; reconfigure(SerialSettings{}) does it on
    // the open port.
    bool reconfigure(const SerialSettings &settings, QString *error = nullptr);
    SerialSettings settings() const { return m_settings; }

    bool connectedFlag() const { return m_connected; }
    // The name of the port opened by the last connect ("" before the first one).
    QString portName() const;

    // Told once per device when the user's account may not open the selected port, with a text
    // that names the device and the fix; told again only after a successful open or another port.
    using AccessDeniedHandler = std::function<void(const QString &message)>;
    void setAccessDeniedHandler(AccessDeniedHandler handler) { m_onAccessDenied = std::move(handler); }
    // The last such text while the problem lasts, else empty (for callers that ask afterwards).
    QString accessDeniedMessage() const { return m_accessDeniedMessage; }

    // Told when the open port fails under the reader (the device hung up, went away or reports
    // an error), after the port has been closed: the link over it is gone now, not at the next
    // keep-alive.
    using LostHandler = std::function<void(const QString &error)>;
    void setLostHandler(LostHandler handler) { m_onLost = std::move(handler); }

private:
    bool tryConnect(DataHandler onData);
    void reportAccessDenied(const QString &device);
    void onChunk(quint64 generation, const QByteArray &chunk, std::chrono::steady_clock::time_point readAt);
    void onReaderError(quint64 generation, const QString &error);
    // Stops the reader, closes the port and invalidates chunks still queued from it.
    void closePort();
    void stopReader();
    std::optional<QString> selectedName() const;

    UiContext m_ui;
    Preferences &m_prefs;
    std::unique_ptr<SerialPortDriver> m_driver;
    SendSpacing m_spacing;
    std::unique_ptr<SerialPort> m_port;
    std::unique_ptr<SerialReader> m_reader;
    DataHandler m_onData;
    quint64 m_generation = 0;
    bool m_connected = false;
    AccessDeniedHandler m_onAccessDenied;
    LostHandler m_onLost;
    QString m_accessDeniedMessage;
    std::chrono::steady_clock::time_point m_discardBefore{};
    SerialSettings m_settings;
    std::chrono::steady_clock::time_point m_lastChunkAt{};
    QueuedSends m_queued;
};

} // namespace rv
