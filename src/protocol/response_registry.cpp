#include "protocol/response_registry.h"

#include "common/clock.h"
#include "common/digits.h"
#include "logging/debuglogger.h"
#include "protocol/protocol_text.h"

#include <vector>

namespace rv {

ResponseRegistry::ResponseRegistry(const Clock &clock, UiContext uiContext) : m_clock(clock), m_ui(uiContext) {}

void ResponseRegistry::registerHandler(int code, int sequence, ResponseHandler handler)
{
    m_codes[code].insert(sequence, Entry{m_clock.nowMs(), std::move(handler), m_nextSerial++});
}

bool ResponseRegistry::contains(int code, int sequence) const
{
    const SequenceMap *seqs = m_codes.get(code);
    return seqs && seqs->contains(sequence);
}

std::size_t ResponseRegistry::size() const
{
    std::size_t n = 0;
    for (const auto &[code, seqs] : m_codes)
        n += seqs.size();
    return n;
}

QString ResponseRegistry::timeoutSuffix(int code, int sequence, std::int64_t elapsedMs)
{
    // Written in one buffer, one allocation for the whole text: a sweep can write many at once.
    char text[160];
    char *at = writeText(text, "(cmd: ");
    at = writeSigned(at, code);
    at = writeText(at, ", hash: ");
    at = writeSigned(at, sequence);
    at = writeText(at, ", diff: ");
    at = writeDuration(at, elapsedMs);
    at = writeText(at, ", timeout: ");
    at = writeDuration(at, kTimeoutMs);
    *at++ = ')';
    return QString::fromLatin1(text, at - text);
}

std::size_t ResponseRegistry::forgetAll()
{
    const std::size_t forgotten = size();
    for (auto &[code, seqs] : m_codes)
        seqs.clear(); // the code maps stay, as after a sweep
    return forgotten;
}

bool ResponseRegistry::dispatch(int code, int sequence, const QByteArray &response)
{
    SequenceMap *seqs = m_codes.get(code);
    if (!seqs) {
        DebugLogger::w(m_ui.toLocal(QStringLiteral("没有响应处理回调")) + QStringLiteral("(cmd: ") + QString::number(code)
                       + QLatin1Char(')'));
        return false;
    }
    const Entry *entry = seqs->get(sequence);
    if (!entry) {
        DebugLogger::w(m_ui.toLocal(QStringLiteral("没有响应处理回调")) + QStringLiteral("(cmd: ") + QString::number(code)
                       + QStringLiteral(", hash: ") + QString::number(sequence) + QLatin1Char(')'));
        return false;
    }
    const std::int64_t elapsed = m_clock.nowMs() - entry->timeMs;
    if (elapsed >= kTimeoutMs) {
        // Late: the caller has been (or will be) told of the time-out by the sweep; never twice.
        seqs->erase(sequence);
        DebugLogger::w(m_ui.toLocal(QStringLiteral("响应超时")) + timeoutSuffix(code, sequence, elapsed));
        return false;
    }

    // The handler may register new entries, which can move the storage: call a copy, then look
    // the pair up again. An entry it registered under the same pair goes too (as stated).
    const ResponseHandler handler = entry->handler;
    if (handler)
        handler(response);
    if (SequenceMap *after = m_codes.get(code))
        after->erase(sequence);
    return true;
}

void ResponseRegistry::sweep()
{
    struct Expired
    {
        int code;
        int sequence;
        std::uint64_t serial;
        std::int64_t elapsed;
        ResponseHandler handler;
    };
    // Collect first: handlers run user code that may register again.
    const std::int64_t now = m_clock.nowMs();
    std::vector<Expired> expired;
    for (const auto &[code, seqs] : m_codes) {
        for (const auto &[sequence, entry] : seqs) {
            const std::int64_t elapsed = now - entry.timeMs;
            if (elapsed > kTimeoutMs)
                expired.push_back({code, sequence, entry.serial, elapsed, entry.handler});
        }
    }
    for (const Expired &x : expired) {
        if (x.handler)
            x.handler(QByteArray());
        DebugLogger::w(m_ui.toLocal(QStringLiteral("响应超时")) + timeoutSuffix(x.code, x.sequence, x.elapsed));
    }
    // Remove the marked entries; one that a handler registered afresh in the meantime stays.
    for (const Expired &x : expired) {
        if (SequenceMap *seqs = m_codes.get(x.code)) {
            const Entry *e = seqs->get(x.sequence);
            if (e && e->serial == x.serial)
                seqs->erase(x.sequence);
        }
    }
}

} // namespace rv
