/*
 * handle rejects payloads without a header, then either applies a failing status override or calls
 * dispatch. dispatch decodes the little-endian header and brings the motor up to the request time.
 * It checks the motor number and routes the command. handle then informs listeners, enforces the
 * announced response size, and appends the status and echoed header.
 */
#include "mcp_handler.h"

#include "mcp_codes.h"
#include "sim_motor.h"

namespace rv::sim {

namespace {
constexpr int kHeaderBytes = 2;
constexpr int kMotorNumber = 1;
} // namespace

McpHandler::McpHandler(SimMotor &motor, int maxResponseBytes)
    : m_motor(motor), m_maxResponseBytes(maxResponseBytes)
{
}

std::optional<QByteArray> McpHandler::handle(const QByteArray &request, std::int64_t nowMs)
{
    if (request.size() < kHeaderBytes)
        return std::nullopt;
    McpReply reply;
    // A non-zero override skips dispatch entirely, so no command runs and no listener is called.
    if (m_statusOverride && *m_statusOverride != mcp::kOk) {
        reply.status = *m_statusOverride;
    } else {
        reply = dispatch(request, nowMs);
        // A zero override still runs the command but replaces whatever status it produced.
        if (m_statusOverride)
            reply.status = *m_statusOverride;
        if (reply.dataLogConfig && m_onDataLogConfig)
            m_onDataLogConfig(*reply.dataLogConfig);
        if (reply.enterBootloader && m_onEnterBootloader)
            m_onEnterBootloader();
    }
    // The reply is data plus 1 status byte plus the 2 header bytes. With a limit of 64, 61 data
    // bytes fit, while 62 give the buffer error with no data.
    if (reply.data.size() + 1 + kHeaderBytes > m_maxResponseBytes)
        reply = McpReply{{}, mcp::kTxBufferTooSmall};

    QByteArray response = reply.data;
    response.append(static_cast<char>(reply.status & 0xFF));
    response.append(request.left(kHeaderBytes));
    return response;
}

McpReply McpHandler::dispatch(const QByteArray &request, std::int64_t nowMs)
{
    const auto header = static_cast<std::uint16_t>(static_cast<std::uint8_t>(request[0])
                                                   | static_cast<std::uint8_t>(request[1]) << 8);
    // The motor is advanced to the request time first, so the command acts on current state.
    m_motor.advance(nowMs);
    // The low three header bits carry the motor number, and only motor 1 answers.
    if ((header & 0x7) != kMotorNumber)
        return {{}, mcp::kUnknownCommand};
    switch (header & 0x0FF8) {
    case mcp::kGetDataElements: return getDataElements(m_motor, request);
    case mcp::kSetDataElements: return setDataElements(m_motor, request);
    case mcp::kStartMotor: return {{}, m_motor.start(nowMs)};
    case mcp::kStopMotor: return {{}, m_motor.stop(nowMs)};
    case mcp::kFaultAck: return {{}, m_motor.acknowledgeFault(nowMs)};
    case mcp::kUserCommand: return runUserCommand(m_motor, request, nowMs);
    default: return {{}, mcp::kUnknownCommand};
    }
}

} // namespace rv::sim
