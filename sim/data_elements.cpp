// GET and SET of data elements: ids two bytes each, values encoded by the id's type bits.
#include "board_registers.h"
#include "mcp_codes.h"
#include "mcp_handler.h"
#include "motion_command.h"
#include "register_store.h"
#include "sim_motor.h"
#include "wire.h"

#include <utility>
#include <vector>

namespace rv::sim {

namespace {

constexpr qsizetype kHeaderBytes = 2;

// Reads the value that follows `id` in a SET request, in the form the store keeps.
McpReply readValue(std::uint16_t id, WireReader &reader, QByteArray &value)
{
    const ElementType type = elementType(id);
    switch (type) {
    case ElementType::U8:
    case ElementType::S16:
    case ElementType::S32: {
        auto bytes = reader.take(fixedSize(type));
        if (!bytes)
            return {{}, mcp::kBadRegisterData};
        value = *bytes;
        return {};
    }
    case ElementType::String: {
        auto text = reader.zeroTerminated();
        if (!text)
            return {{}, mcp::kBadString};
        value = *text;
        return {};
    }
    case ElementType::Raw: {
        const auto length = reader.u16();
        auto block = length ? reader.take(*length) : std::nullopt;
        if (!block)
            return {{}, mcp::kBadRawData};
        value = *block;
        return {};
    }
    case ElementType::Unsupported:
        break;
    }
    return {{}, mcp::kUnknownDataType};
}

// Raw blocks the board acts on must make sense before anything is stored.
int checkWritable(std::uint16_t id, const QByteArray &value)
{
    if (isMotionRegister(id) && !parseMotionBlock(id, value))
        return mcp::kBadRawData;
    if (id == reg::kDataLogConfig && !parseDataLogConfig(value))
        return mcp::kBadRawData;
    return mcp::kOk;
}

} // namespace

McpReply getDataElements(const SimMotor &motor, const QByteArray &request)
{
    const RegisterStore &store = motor.registers();
    WireReader reader(request, kHeaderBytes);
    McpReply reply;
    while (!reader.atEnd()) {
        const auto id = reader.u16();
        if (!id)
            return {{}, mcp::kBadRegisterData};
        const ElementType type = elementType(*id);
        if (type == ElementType::Unsupported)
            return {{}, mcp::kUnknownDataType};
        if (!store.contains(*id))
            return {{}, mcp::kUnknownDataId};
        switch (type) {
        case ElementType::String:
            reply.data.append(store.bytes(*id));
            reply.data.append('\0');
            break;
        case ElementType::Raw:
            // Raw blocks are write-only on this link: the answer carries nothing for them.
            break;
        default:
            reply.data.append(store.bytes(*id));
            break;
        }
    }
    return reply;
}

McpReply setDataElements(SimMotor &motor, const QByteArray &request)
{
    // Parse everything before storing anything, so a bad entry leaves the board unchanged.
    std::vector<std::pair<std::uint16_t, QByteArray>> entries;
    WireReader reader(request, kHeaderBytes);
    while (!reader.atEnd()) {
        const auto id = reader.u16();
        if (!id)
            return {{}, mcp::kBadRegisterData};
        QByteArray value;
        if (McpReply failed = readValue(*id, reader, value); failed.status != mcp::kOk)
            return failed;
        if (!motor.registers().contains(*id))
            return {{}, mcp::kUnknownDataId};
        if (const int status = checkWritable(*id, value); status != mcp::kOk)
            return {{}, status};
        entries.emplace_back(*id, value);
    }
    McpReply reply;
    for (const auto &[id, value] : entries) {
        motor.registers().setBytes(id, value);
        if (const auto command = parseMotionBlock(id, value))
            motor.command(*command);
        if (id == reg::kDataLogConfig)
            reply.dataLogConfig = parseDataLogConfig(value);
    }
    return reply;
}

} // namespace rv::sim
