#pragma once

#include "protocol/aspep_codec.h"
#include "sim_board.h"
#include "sim_motor.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <vector>

// Failure messages show packets as hex rather than as raw object bytes.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '[' << bytes.toHex(' ').toStdString() << ']';
}

namespace rv::sim::test {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

inline QByteArray le32(std::uint32_t v)
{
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

// A NACK as the host expects it, built from the header codec rather than the board's code.
inline QByteArray expectedNack(int code)
{
    return rv::aspep::headerBytes(rv::aspep::withHeaderCrc(0xF | (static_cast<std::uint32_t>(code) << 8)));
}

// A motor and one board over it, with time under the test's control.
struct BoardFixture : ::testing::Test
{
    SimMotor motor;
    std::unique_ptr<SimBoard> board = std::make_unique<SimBoard>(motor);

    void useFaults(const BoardFaults &faults) { board = std::make_unique<SimBoard>(motor, faults); }

    std::vector<QByteArray> send(const QByteArray &wire, std::int64_t nowMs = 0)
    {
        return board->receive(wire, nowMs);
    }

    // Sends one MCP request and returns the response payload (echo included). Fails the test
    // unless exactly one well-formed response packet comes back.
    QByteArray request(const QByteArray &mcp, std::int64_t nowMs = 0)
    {
        const auto out = send(rv::aspep::framePayload(rv::aspep::kData, mcp), nowMs);
        if (out.size() != 1) {
            ADD_FAILURE() << "expected one packet, got " << out.size();
            return {};
        }
        const QByteArray &packet = out.front();
        const std::uint32_t header = rv::aspep::readHeader(packet.constData());
        EXPECT_TRUE(rv::aspep::headerCrcValid(header));
        EXPECT_EQ(rv::aspep::packetType(header), rv::aspep::kResponse);
        EXPECT_EQ(rv::aspep::payloadLength(header), packet.size() - 4);
        return packet.mid(4);
    }

    // Response data and status without the 2-byte echo.
    QByteArray answer(const QByteArray &mcp, std::int64_t nowMs = 0)
    {
        const QByteArray payload = request(mcp, nowMs);
        EXPECT_GE(payload.size(), 3);
        EXPECT_EQ(payload.right(2), mcp.left(2)) << "request header is echoed last";
        return payload.left(payload.size() - 2);
    }
};

} // namespace rv::sim::test
