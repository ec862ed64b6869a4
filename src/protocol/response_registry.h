#pragma once

#include "common/localizations.h"
#include "common/ordered_map.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace rv {

class Clock;

// A command's response handler. It gets the response payload without the 2-byte header echo,
// that is the response data followed by the status byte ([status] for commands without data);
// an empty array means the request timed out. In USB mode it gets the USB answer
// record instead. Handlers are plain callbacks, not single-shot promises.
using ResponseHandler = std::function<void(const QByteArray &response)>;

// The response handler registry (`responseHandlers`): command code -> sequence
// nibble -> {time of registration, handler}, both levels in insertion order.
class ResponseRegistry
{
public:
    struct Entry
    {
        std::int64_t timeMs = 0;
        ResponseHandler handler;
        std::uint64_t serial = 0; // tells a re-registered entry from the one it replaced
    };
    using SequenceMap = OrderedMap<int, Entry>;

    // A response is accepted while less than this has passed since registration.
    static constexpr std::int64_t kTimeoutMs = 2000;

    ResponseRegistry(const Clock &clock, UiContext uiContext);

    // `_checkResponseHandler`: registers (or replaces, with a fresh time) the entry for the pair.
    void registerHandler(int code, int sequence, ResponseHandler handler);

    // Steps 2.2 to 2.6 of `_dataFromMotor` for a response whose echo word gave `code` and
    // `sequence`: finds the entry (logging the misses and dropping a late one), calls its handler
    // with `response` (the payload without the echo) and then removes the entry for the pair.
    // Returns true when a handler was called.
    bool dispatch(int code, int sequence, const QByteArray &response);

    // The time-out sweep: every entry older than two seconds gets an empty response and is
    // removed. Maps of command codes stay, even when they become empty.
    void sweep();

    // Forgets every entry without calling its handler (no answer will come, and none is to be
    // reported missing); returns how many there were.
    std::size_t forgetAll();

    const OrderedMap<int, SequenceMap> &entries() const { return m_codes; }
    bool contains(int code, int sequence) const;
    std::size_t size() const; // number of entries over all codes

    // "(cmd: 16, hash: 3, diff: 0:00:02.000000, timeout: 0:00:02.000000)"
    static QString timeoutSuffix(int code, int sequence, std::int64_t elapsedMs);

private:
    const Clock &m_clock;
    UiContext m_ui;
    OrderedMap<int, SequenceMap> m_codes;
    std::uint64_t m_nextSerial = 1;
};

} // namespace rv
