#pragma once

#include "common/localizations.h"
#include "logging/repeated_line.h"
#include "odrive/usb_bulk_device.h"
#include "odrive/usb_result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace rv {

// The connection to one ODrive-protocol device (vendor 0x1209, product 0x0D32, interface 2,
// bulk endpoints 0x03 out and 0x83 in). Every access is one endpoint request: a packet out,
// optionally one answer in. All of it is synchronous and runs on the caller's thread, one
// request at a time.
//
// Failures on the wire are logged and end in a neutral result (0, nothing written); the typed
// operations never report them to their caller. Too many failures close the connection so the
// link supervision reconnects (and refetches the interface description).
class ODrive
{
public:
    static constexpr std::uint16_t kVendorId = 0x1209;
    static constexpr std::uint16_t kProductId = 0x0D32;
    static constexpr int kInterfaceNumber = 2;
    static constexpr std::uint8_t kOutEndpoint = 0x03;
    static constexpr std::uint8_t kInEndpoint = 0x83;
    static constexpr int kAnswerBufferSize = 64;
    // Both directions: a device that stops reading must not freeze the program either.
    static constexpr unsigned kTransferTimeoutMs = 1000;
    // Failures tolerated before the next request closes the connection instead.
    static constexpr int kMaxErrorCount = 5;

    // libusb from beside the program or from the system; without it no device is ever found.
    explicit ODrive(const UiContext &uiContext);
    ODrive(const UiContext &uiContext, std::unique_ptr<UsbBulkDevice> device);
    ~ODrive();

    ODrive(const ODrive &) = delete;
    ODrive &operator=(const ODrive &) = delete;

    // True when the device is there: a connected device must answer a request, otherwise the
    // device is opened afresh (the handle stays open). A device that stopped answering is
    // disconnected here, so the supervision notices the loss without waiting for other traffic.
    bool isAvailable();
    // Opens the device if needed and claims its interface.
    bool connect();
    // Releases and closes; afterwards requests fail until the next connect.
    void disconnect();
    bool isConnected() const { return m_connected; }

    // The one primitive: the data bytes of the answer (empty when none was asked for, when the
    // answer held no data, or when the failure count closed the connection), or the failure's
    // text ("Exception: ..."), already logged.
    UsbResult<QByteArray> endpointRequest(std::uint16_t endpointId, QByteArrayView payload, bool ackRequested,
                                          std::uint16_t answerLength);
    // The same request, answered: its data bytes are appended to `out` and their count returned.
    // For reads that collect many answers in one buffer (the description fetch).
    UsbResult<qsizetype> endpointRequestAppending(std::uint16_t endpointId, QByteArrayView payload,
                                                  std::uint16_t answerLength, QByteArray &out);

    // Typed operations; failures are logged and give 0 / nothing.
    double getFloat(std::uint16_t id);
    // Size 1 reads an unsigned byte, sizes 2 and 4 little-endian signed numbers.
    std::int64_t getInt(std::uint16_t id, int size);
    void setFloat(std::uint16_t id, double value);
    // Always four bytes, the low 32 bits of the value, whatever the endpoint's own size.
    void setInt(std::uint16_t id, std::int64_t value);
    // Triggers a function; its arguments and results are separate endpoints.
    void callFunction(std::uint16_t id);

    std::uint16_t seqNo() const { return m_seqNo; }
    std::uint16_t jsonCrc() const { return m_jsonCrc; }
    void setJsonCrc(std::uint16_t crc) { m_jsonCrc = crc; }
    int errorCount() const { return m_errorCount; }
    const UiContext &uiContext() const { return m_ui; }

private:
    // Request, answer appended to `answerOut` when one is asked for; the count of data bytes.
    UsbResult<qsizetype> request(std::uint16_t endpointId, QByteArrayView payload, bool ackRequested,
                                 std::uint16_t answerLength, QByteArray &answerOut);
    UsbResult<int> exchange(std::uint16_t id, QByteArrayView payload, std::uint16_t answerLength,
                            QByteArray &answerOut);
    QString transferFailure(const char *phrase, int code);
    // The fixed part localised, the details appended after the lookup.
    QString local(const char *phrase) const;

    UiContext m_ui;
    std::unique_ptr<UsbBulkDevice> m_device;
    QStringList m_accessDeniedNodes; // plugged-in motors we may not open, already reported
    bool m_connected = false;
    std::uint16_t m_seqNo = 0;
    std::uint16_t m_jsonCrc = 0;
    int m_errorCount = 0;
    QByteArray m_packet; // the request being sent; its storage is kept from one request to the next
    // A device that keeps failing fails every request, ten reads a second: each place that logs
    // a failure says it once and then counts, until a request succeeds again.
    struct FailureLogs
    {
        RepeatedLine transfer, request, getFloat, getInt, setFloat, setInt, call;
        void flush()
        {
            for (RepeatedLine *line : {&transfer, &request, &getFloat, &getInt, &setFloat, &setInt, &call})
                line->flush();
        }
    } m_failureLogs;
};

} // namespace rv
