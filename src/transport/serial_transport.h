#pragma once

#include "common/localizations.h"
#include "transport/transport_types.h"

#include <QObject>

#include <cstdint>
#include <memory>

namespace rv {

class Clock;
class Preferences;
class SerialPort;
class SerialPortDriver;
class SerialReader;

// Carries the ASPEP byte stream over the serial port selected under "selectedSerialDevice".
class SerialTransport : public QObject
{
    Q_OBJECT
public:
    SerialTransport(UiContext uiContext, Preferences &prefs, std::unique_ptr<SerialPortDriver> driver,
                    const Clock &clock, QObject *parent = nullptr);
    ~SerialTransport() override;

    // Ports present: the driver's list, plus the selected port when it is a terminal path that
    // exists but the list does not show.
    QStringList listPorts();

    bool isAvailable();
    bool isConnected();
    void connect(DataHandler onData, ConnectDone done);
    void disconnect();

    // Fire-and-forget send of one packet, spaced 20 ms from the previous scheduling.
    void send(const QByteArray &packet);
    void sendAsync(const QByteArray &packet, SendDone done);
    // Drain, then write with up to 50 attempts; a partial write is continued with the rest.
    SendResult sendSync(const QByteArray &packet);

    bool connectedFlag() const { return m_connected; }

private:
    void onChunk(quint64 generation, const QByteArray &chunk);
    void onReaderError(quint64 generation, const QString &error);
    void stopReader();
    QString selectedName() const;

    UiContext m_ui;
    Preferences &m_prefs;
    std::unique_ptr<SerialPortDriver> m_driver;
    const Clock &m_clock;
    std::unique_ptr<SerialPort> m_port;
    std::unique_ptr<SerialReader> m_reader;
    DataHandler m_onData;
    quint64 m_generation = 0;
    bool m_connected = false;
    std::int64_t m_lastSendTimeMs;
};

} // namespace rv
