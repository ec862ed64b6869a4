#include "transport/transport_types.h"

#include "common/clock.h"
#include "common/digits.h"

#include <QStringList>

namespace rv {

QString byteListText(const QByteArray &bytes)
{
    // Built in one buffer: packets are logged at every send, and a string per byte cost more than
    // the send itself.
    QByteArray text;
    text.reserve(2 + bytes.size() * 5);
    text.append('[');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text.append(", ", 2);
        char digits[4];
        text.append(digits, writeDigits(digits, static_cast<quint8>(bytes[i])) - digits);
    }
    text.append(']');
    return QString::fromLatin1(text);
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
