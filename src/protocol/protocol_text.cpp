#include "protocol/protocol_text.h"

#include "common/digits.h"

namespace rv {

QString stateText(AspepState state)
{
    switch (state) {
    case AspepState::aspepIdle: return QStringLiteral("ASPEP_sm_type.aspepIdle");
    case AspepState::aspepConfigured: return QStringLiteral("ASPEP_sm_type.aspepConfigured");
    case AspepState::aspepConnected: return QStringLiteral("ASPEP_sm_type.aspepConnected");
    }
    return QStringLiteral("ASPEP_sm_type.unknown");
}

QString stateText(AspepTlState state)
{
    switch (state) {
    case AspepTlState::waitingPacket: return QStringLiteral("ASPEP_TL_sm_type.waitingPacket");
    case AspepTlState::waitingPayload: return QStringLiteral("ASPEP_TL_sm_type.waitingPayload");
    }
    return QStringLiteral("ASPEP_TL_sm_type.unknown");
}

char *writeDuration(char *out, std::int64_t ms)
{
    const bool negative = ms < 0;
    // Magnitude in microseconds, without overflowing on the most negative value.
    const std::uint64_t us = (negative ? 0u - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms)) * 1000u;
    if (negative)
        *out++ = '-';
    out = writeDigits(out, us / 3'600'000'000u);
    *out++ = ':';
    out = writeDigits(out, us / 60'000'000u % 60u, 2);
    *out++ = ':';
    out = writeDigits(out, us / 1'000'000u % 60u, 2);
    *out++ = '.';
    return writeDigits(out, us % 1'000'000u, 6);
}

QString durationText(std::int64_t ms)
{
    // Written digit by digit rather than through a chain of arg() calls: every time-out line
    // carries two of these.
    char text[48];
    return QString::fromLatin1(text, writeDuration(text, ms) - text);
}

} // namespace rv
