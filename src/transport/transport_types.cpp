#include "transport/transport_types.h"

#include "common/clock.h"

#include <QStringList>

namespace rv {

QString byteListText(const QByteArray &bytes)
{
    QStringList parts;
    parts.reserve(bytes.size());
    for (const char b : bytes)
        parts << QString::number(static_cast<quint8>(b));
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString nameListText(const QStringList &names)
{
    return QLatin1Char('[') + names.join(QLatin1String(", ")) + QLatin1Char(']');
}

SendSpacing::SendSpacing(const Clock &clock) : m_clock(clock), m_lastSendTimeMs(clock.nowMs()) {}

int SendSpacing::schedule()
{
    const std::int64_t now = m_clock.nowMs();
    const bool tooSoon = now - m_lastSendTimeMs <= kSpacingMs;
    m_lastSendTimeMs = now;
    return tooSoon ? kSpacingMs : 0;
}

} // namespace rv
