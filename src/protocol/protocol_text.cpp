#include "protocol/protocol_text.h"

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

QString durationText(std::int64_t ms)
{
    const bool negative = ms < 0;
    // Magnitude in microseconds, without overflowing on the most negative value.
    const std::uint64_t us = (negative ? 0u - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms)) * 1000u;
    const std::uint64_t hours = us / 3'600'000'000u;
    const std::uint64_t minutes = us / 60'000'000u % 60u;
    const std::uint64_t seconds = us / 1'000'000u % 60u;
    const std::uint64_t micros = us % 1'000'000u;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

} // namespace rv
