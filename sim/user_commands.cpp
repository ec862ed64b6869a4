// User commands: the board's configuration store, zeroing and calibration resets.
#include "mcp_codes.h"
#include "mcp_handler.h"
#include "sim_motor.h"
#include "wire.h"

#include <utility>
#include <vector>

namespace rv::sim {

namespace {

// The reader is placed one byte before this, at offset 2, so its first u8() is the user command id
// and the command's data follows at 3.
constexpr qsizetype kUserDataStart = 3; // header (2 bytes) + user command id
// Each entry is an 8-bit id followed by a 32-bit little-endian word.
constexpr qsizetype kConfigEntryBytes = 5;

McpReply setConfigs(ParameterStore &store, WireReader &reader)
{
    // The whole request is checked before anything is stored. A data length that is not a multiple
    // of 5, such as 7 bytes, is rejected with kBadRegisterData and leaves the store untouched.
    if (reader.remaining() % kConfigEntryBytes != 0)
        return {{}, mcp::kBadRegisterData};
    std::vector<std::pair<std::uint8_t, std::uint32_t>> entries;
    while (!reader.atEnd()) {
        const auto id = reader.u8();
        const auto word = reader.u32();
        if (!id || !word)
            return {{}, mcp::kBadRegisterData};
        entries.emplace_back(*id, *word);
    }
    for (const auto &[id, word] : entries)
        store.setWord(id, word);
    return {};
}

McpReply getConfigs(const ParameterStore &store, WireReader &reader)
{
    McpReply reply;
    // Reads ids until the data runs out. Each id adds four little-endian bytes, so n ids give a
    // 4n-byte reply, and no ids give an empty reply.
    while (const auto id = reader.u8())
        appendLe32(reply.data, store.word(*id));
    return reply;
}

} // namespace

McpReply runUserCommand(SimMotor &motor, const QByteArray &request, std::int64_t /*nowMs*/)
{
    WireReader reader(request, kUserDataStart - 1);
    const auto command = reader.u8();
    // A request too short to hold the command id is answered as an unknown command.
    if (!command)
        return {{}, mcp::kUnknownCommand};
    ParameterStore &parameters = motor.parameters();
    switch (*command) {
    case mcp::kUserSetConfigs:
        return setConfigs(parameters, reader);
    case mcp::kUserGetConfigs:
        return getConfigs(parameters, reader);
    case mcp::kUserResetConfigs:
        parameters.resetToDefaults();
        return {};
    case mcp::kUserMitZero:
        motor.zeroPosition();
        return {};
    case mcp::kUserResetSecondEncCalibration:
        parameters.setWord(ParameterStore::kSecondEncDiff, 0x7FFFFFFF);
        return {};
    // These two are acknowledged with an empty reply and change nothing.
    case mcp::kUserResetFirstEncCalibration:
    case mcp::kUserResetPhaseOrderCalibration:
        return {};
    case mcp::kUserEnterBootloader: {
        // Acknowledged first; the board jumps into its bootloader once the answer is out.
        McpReply reply;
        reply.enterBootloader = true;
        return reply;
    }
    default:
        return {{}, mcp::kUnknownCommand};
    }
}

} // namespace rv::sim
