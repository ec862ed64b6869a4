// Arbitrary byte streams, cut into arbitrary chunks, through the ASPEP receiver and the MCP
// response dispatch, with a registry holding a few handlers and a clock that moves.
//
// Input: a sequence of records [control][length][length bytes of chunk]. The control byte's low
// nibble advances the clock by that many 150 ms steps (so payload waits and the 2 s rules are
// crossed), bit 4 runs the response sweep, bit 5 registers the handlers again.
//
// After every chunk the receiver must hold less than one packet (under 4 bytes when waiting for
// a header, less than the announced payload otherwise) in storage at most twice that, and the
// registry and the debug log must stay within their bounds.
#include "fuzz_check.h"
#include "common/clock.h"
#include "logging/debuglogger.h"
#include "protocol/aspep_receiver.h"
#include "protocol/mcp_dispatch.h"
#include "protocol/response_registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using rv::fuzz::check;

// Local wall times look the time zone up (a stat of /etc/localtime) each time one is made; the
// harness's clock, built for every input, and the log's stamps use this UTC time instead.
const QDateTime &fixedWallTime()
{
    static const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    return time;
}

struct Harness final : rv::AspepReceiverListener
{
    rv::ManualClock clock{0, fixedWallTime()};
    rv::DwLocalizations ui{true};
    rv::ResponseRegistry registry{clock, ui};
    rv::AspepReceiver receiver{clock, ui, *this};
    std::size_t delivered = 0;

    void registerHandlers()
    {
        for (int seq = 0; seq < 4; ++seq)
            registry.registerHandler(0x010, seq, [this](const QByteArray &r) { delivered += static_cast<std::size_t>(r.size()); });
        registry.registerHandler(0x018, 0, {});
        // A handler that registers again under its own pair, and one under another code.
        registry.registerHandler(0x100, 0, [this](const QByteArray &r) {
            registry.registerHandler(0x100, 0, {});
            if (!r.isEmpty())
                registry.registerHandler(0x008, r.at(0) & 0xF, {});
        });
    }

    void onBeacon(const rv::aspep::Beacon &) override {}
    void onPing() override {}
    std::optional<QString> onPayload(int type, const QByteArray &payload) override
    {
        return rv::dispatchMcpPayload(type, payload, registry,
                                      [this](quint32, quint16, const QByteArray &d) { delivered += static_cast<std::size_t>(d.size()); },
                                      ui);
    }
    void onNack(int) override {}
    void onFault() override {}
};

// Empties the debug log when an input ends.
struct LogClearedAfterInput
{
    ~LogClearedAfterInput() { rv::DebugLogger::clear(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Records kept from one input to the next look like leaks to the fuzzer, which then scans the
    // heap for them after many inputs; each input starts from an empty log instead.
    const LogClearedAfterInput clearLog;
    static const bool once = [] {
        rv::DebugLogger::resetLevel(rv::LogLevel::Verbose); // build every log text too
        static const rv::ManualClock logClock(0, fixedWallTime());
        rv::DebugLogger::setClock(&logClock);
        return true;
    }();
    (void)once;

    Harness h;
    h.registerHandlers();
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t control = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const QByteArray chunk(reinterpret_cast<const char *>(data + at + 2), static_cast<qsizetype>(length));
        at += 2 + length;

        h.clock.advanceMs(150 * (control & 0x0F));
        if (control & 0x10)
            h.registry.sweep();
        if (control & 0x20)
            h.registerHandlers();

        h.receiver.append(chunk);
        h.receiver.parse();

        const auto buffered = h.receiver.bufferedBytes();
        if (h.receiver.aspepTlState() == rv::AspepTlState::waitingPacket)
            check(buffered < 4, "a header's worth left behind");
        else
            check(buffered < h.receiver.rxPacketLen() && h.receiver.rxPacketLen() <= rv::AspepReceiver::kMaxPayload,
                  "a complete payload left behind");
        check(h.receiver.storageBytes() <= 2 * buffered, "storage grows behind consumed bytes");
        check(h.registry.size() <= 4 + 1 + 1 + 16, "registry entries beyond the pairs used");
        check(h.registry.entries().size() <= 4, "registry codes beyond the codes used");
        check(rv::DebugLogger::logMsgs().size() <= static_cast<std::size_t>(rv::DebugLogger::kBrowseLimit),
              "debug log unbounded");
    }
    return 0;
}
