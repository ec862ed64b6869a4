#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace rv::sim {

class SimMotor;

// Response data and status of one request, before the echoed header is added.
struct McpReply
{
    QByteArray data;
    int status = 0;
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

    // Nothing for a payload too short to hold the 2-byte header (there is nothing to echo).
    std::optional<QByteArray> handle(const QByteArray &request, std::int64_t nowMs);

private:
    McpReply dispatch(const QByteArray &request, std::int64_t nowMs);

    SimMotor &m_motor;
    int m_maxResponseBytes;
    std::optional<int> m_statusOverride;
};

// The data-element and user-command halves of the dispatch; `request` is the whole payload.
McpReply getDataElements(const SimMotor &motor, const QByteArray &request);
McpReply setDataElements(SimMotor &motor, const QByteArray &request);
McpReply runUserCommand(SimMotor &motor, const QByteArray &request, std::int64_t nowMs);

} // namespace rv::sim
