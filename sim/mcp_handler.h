#pragma once

#include "datalog_config.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

namespace rv::sim {

class SimMotor;

// Response data and status of one request, before the echoed header is added.
struct McpReply
{
    QByteArray data;
    int status = 0;
    // A data-log configuration the request installed: the link that carried it starts streaming.
    std::optional<DataLogConfig> dataLogConfig = std::nullopt;
    // The request asked the board to start its serial bootloader (after this answer leaves).
    bool enterBootloader = false;
};

// Turns one MCP request payload into the response payload the board sends back:
// [response data…, status, request header echoed].
class McpHandler
{
public:
    // `maxResponseBytes` is the synchronous size the board announces; a longer answer would be
    // refused by the host, so the board reports a transmit-buffer error instead.
    McpHandler(SimMotor &motor, int maxResponseBytes);

    // When set, every response carries this status; a non-zero one also means the command is
    // not carried out and no data is returned, as a failing motor would answer.
    void setStatusOverride(std::optional<int> status) { m_statusOverride = status; }
    // Told of every data-log configuration the board accepts through this handler.
    void setDataLogListener(std::function<void(const DataLogConfig &)> listener) { m_onDataLogConfig = std::move(listener); }
    // Told when a request asks the board to start its bootloader.
    void setBootloaderListener(std::function<void()> listener) { m_onEnterBootloader = std::move(listener); }

    // Nothing for a payload too short to hold the 2-byte header (there is nothing to echo).
    std::optional<QByteArray> handle(const QByteArray &request, std::int64_t nowMs);

private:
    McpReply dispatch(const QByteArray &request, std::int64_t nowMs);

    SimMotor &m_motor;
    int m_maxResponseBytes;
    std::optional<int> m_statusOverride;
    std::function<void(const DataLogConfig &)> m_onDataLogConfig;
    std::function<void()> m_onEnterBootloader;
};

// The data-element and user-command halves of the dispatch; `request` is the whole payload.
McpReply getDataElements(const SimMotor &motor, const QByteArray &request);
McpReply setDataElements(SimMotor &motor, const QByteArray &request);
McpReply runUserCommand(SimMotor &motor, const QByteArray &request, std::int64_t nowMs);

} // namespace rv::sim
