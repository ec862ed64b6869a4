#pragma once

#include "support/bytes.h"
#include "protocol/aspep_codec.h"
#include "sim_board.h"
#include "sim_motor.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Failure messages show packets as hex rather than as raw object bytes.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '[' << bytes.toHex(' ').toStdString() << ']';
}

namespace rv::sim::test {

using rv::test::bytes;

inline QByteArray le32(std::uint32_t v)
{
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

inline QByteArray le16(std::uint16_t v)
{
    return bytes({int(v & 0xFF), int(v >> 8)});
}

// A NACK as the host expects it, built from the header codec rather than the board's code.
inline QByteArray expectedNack(int code)
{
    return rv::aspep::headerBytes(rv::aspep::withHeaderCrc(0xF | (static_cast<std::uint32_t>(code) << 8)));
}

// Sends one MCP request through `board` and returns the response payload (echo included). Fails
// the test unless exactly one well-formed response packet comes back.
inline QByteArray mcpRequest(SimBoard &board, const QByteArray &mcp, std::int64_t nowMs)
{
    const auto out = board.receive(rv::aspep::framePayload(rv::aspep::kData, mcp), nowMs);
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
inline QByteArray mcpAnswer(SimBoard &board, const QByteArray &mcp, std::int64_t nowMs)
{
    const QByteArray payload = mcpRequest(board, mcp, nowMs);
    EXPECT_GE(payload.size(), 3);
    EXPECT_EQ(payload.right(2), mcp.left(2)) << "request header is echoed last";
    return payload.left(payload.size() - 2);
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

    QByteArray request(const QByteArray &mcp, std::int64_t nowMs = 0) { return mcpRequest(*board, mcp, nowMs); }
    QByteArray answer(const QByteArray &mcp, std::int64_t nowMs = 0) { return mcpAnswer(*board, mcp, nowMs); }
};

// The raw blocks the host writes: ramps and the data-log configuration.
inline QByteArray speedRampBlock(std::int32_t target, std::uint16_t durationMs)
{
    return le32(static_cast<std::uint32_t>(target)) + le16(durationMs);
}
inline QByteArray torqueRampBlock(std::int32_t target, std::uint16_t durationMs)
{
    return le32(static_cast<std::uint32_t>(target)) + le16(durationMs);
}
inline QByteArray positionRampBlock(std::int32_t target, std::uint32_t durationMs)
{
    return le32(static_cast<std::uint32_t>(target)) + le32(durationMs);
}
inline QByteArray dataLogBlock(const std::vector<int> &ids16, const std::vector<int> &ids32, int mark)
{
    QByteArray block = bytes({0xFE, 0x07, 7, int(ids16.size()), 15, int(ids32.size())});
    for (int id : ids16)
        block += le16(static_cast<std::uint16_t>(id));
    for (int id : ids32)
        block += le16(static_cast<std::uint16_t>(id));
    block += bytes({mark});
    return block;
}
// The program's own nine signals: IA, IB, IQ, IQRef, ID, IDRef, EElAngle, ESpeed and Position.
inline const std::vector<int> kNine16{2001, 2065, 2257, 2385, 2321, 2449, 2769, 2833};
inline const std::vector<int> kNine32{2649};

// A fresh motor and board for one case of a table, spoken to through MCP at explicit times.
// Data-log packets the board sends are collected in `dataLog`.
struct Bench
{
    SimMotor motor;
    SimBoard board{motor};
    std::vector<QByteArray> dataLog;

    Bench()
    {
        board.setDataLogSink([this](const QByteArray &packet) { dataLog.push_back(packet); });
    }

    QByteArray answer(const QByteArray &mcp, std::int64_t nowMs) { return mcpAnswer(board, mcp, nowMs); }

    // Writes a raw register and returns the status.
    int writeRaw(int id, const QByteArray &block, std::int64_t nowMs)
    {
        const QByteArray set = bytes({0x09, 0x10, id & 0xFF, id >> 8}) + le16(static_cast<std::uint16_t>(block.size())) + block;
        const QByteArray reply = answer(set, nowMs);
        return reply.isEmpty() ? -1 : static_cast<std::uint8_t>(reply.back());
    }
    int startMotor(std::int64_t nowMs) { return status(bytes({0x19, 0x00}), nowMs); }
    int stopMotor(std::int64_t nowMs) { return status(bytes({0x21, 0x00}), nowMs); }
    int acknowledgeFault(std::int64_t nowMs) { return status(bytes({0x39, 0x00}), nowMs); }

    // Reads one integer register through GET, as the host does.
    std::int64_t read(int id, std::int64_t nowMs)
    {
        const QByteArray reply = answer(bytes({0x11, 0x00, id & 0xFF, id >> 8}), nowMs);
        const int width = (id & 0x38) == 0x08 ? 1 : (id & 0x38) == 0x10 ? 2 : 4;
        if (reply.size() != width + 1 || reply.back() != 0) {
            ADD_FAILURE() << "register " << id << " answered " << reply.toHex(' ').toStdString();
            return 0;
        }
        std::uint32_t bits = 0;
        for (int i = 0; i < width; ++i)
            bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(reply[i])) << (8 * i);
        if (width == 1)
            return bits;
        if (width == 2)
            return static_cast<std::int16_t>(bits);
        return static_cast<std::int32_t>(bits);
    }

private:
    int status(const QByteArray &mcp, std::int64_t nowMs)
    {
        const QByteArray reply = answer(mcp, nowMs);
        return reply.isEmpty() ? -1 : static_cast<std::uint8_t>(reply.front());
    }
};

// One data-log packet taken apart: header checked, timestamp, samples, trailer.
struct DataLogPacket
{
    std::uint32_t timestamp = 0;
    std::uint16_t trailer = 0;
    std::vector<std::vector<std::int32_t>> samples; // 16-bit values, then 32-bit ones in the 16th
};

// Nothing unless `packet` is exactly one valid ASPEP data packet of 16 samples of this layout.
inline std::optional<DataLogPacket> decodeDataLogPacket(const QByteArray &packet, std::size_t count16, std::size_t count32)
{
    if (packet.size() < 4)
        return std::nullopt;
    const std::uint32_t header = rv::aspep::readHeader(packet.constData());
    const qsizetype expected = 4 + 16 * 2 * static_cast<qsizetype>(count16) + 4 * static_cast<qsizetype>(count32) + 2;
    if (!rv::aspep::headerCrcValid(header) || rv::aspep::packetType(header) != rv::aspep::kData
        || rv::aspep::payloadLength(header) != expected || packet.size() != 4 + expected)
        return std::nullopt;
    const auto *p = reinterpret_cast<const std::uint8_t *>(packet.constData()) + 4;
    auto u16 = [&p] { const std::uint16_t v = p[0] | p[1] << 8; p += 2; return v; };
    auto u32 = [&p] {
        const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        p += 4;
        return v;
    };
    DataLogPacket out;
    out.timestamp = u32();
    for (int k = 0; k < 16; ++k) {
        std::vector<std::int32_t> sample;
        for (std::size_t i = 0; i < count16; ++i)
            sample.push_back(static_cast<std::int16_t>(u16()));
        if (k == 15) {
            for (std::size_t i = 0; i < count32; ++i)
                sample.push_back(static_cast<std::int32_t>(u32()));
        }
        out.samples.push_back(sample);
    }
    out.trailer = u16();
    return out;
}

// The host's conversions with the factory parameters (GearRatio 6, SpeedUnit 10, Rshunt 0.001,
// AmplificationGain 10, TorqueConstant 0.091), written out here independently of the board.
namespace host {
constexpr double kGear = 6, kSpeedUnit = 10, kRshunt = 0.001, kGain = 10, kTorqueConstant = 0.091;
inline double outputRpm(std::int64_t raw) { return raw * (60 / kSpeedUnit) / kGear; }
inline double amps(std::int64_t raw) { return raw * 3.3 / (2 * kRshunt * kGain * 32768); }
inline double outputNm(std::int64_t raw) { return amps(raw) * kTorqueConstant * kGear; }
inline double outputRad(std::int64_t raw) { return raw * 0.00009587379924285257 / kGear; }
inline std::int32_t speedTarget(double rpm) { return static_cast<std::int32_t>(std::trunc(rpm * kGear)); }
inline std::int32_t torqueTarget(double nm)
{
    const double motorAmps = nm / kGear / kTorqueConstant;
    return static_cast<std::int32_t>(std::trunc(motorAmps * (2 * kRshunt * kGain * 32768) / 3.3));
}
inline std::int32_t positionTarget(double rad)
{
    return static_cast<std::int32_t>(std::trunc(rad * kGear * 10430.378350470453));
}
} // namespace host

} // namespace rv::sim::test
