// Throughput of the ASPEP receiver plus MCP dispatch on a stream like the one a running motor
// sends: runtime-status responses every 100 ms, its own 266-byte data-log packets, PING answers
// and now and then the 419-byte parameter reply, arriving in chunks of random size as the serial
// reader delivers them. One parser run per chunk, as the engine schedules it.
//
// Reported: bytes per second, and "x_link", the multiple of the serial link's 92,160 bytes/s
// (921600 baud, 10 bits per byte) the receiver keeps up with. Target: 1000x or more.
#include "common/clock.h"
#include "logging/debuglogger.h"
#include "protocol/aspep_codec.h"
#include "protocol/aspep_receiver.h"
#include "protocol/mcp_dispatch.h"
#include "protocol/response_registry.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr double kLinkBytesPerSecond = 92160.0;

QByteArray randomBytes(std::mt19937 &rng, int n)
{
    QByteArray out(n, '\0');
    for (char &c : out)
        c = static_cast<char>(rng() & 0xFF);
    return out;
}

QByteArray responsePacket(std::mt19937 &rng, int dataLen, int code, int seq)
{
    QByteArray payload = randomBytes(rng, dataLen);
    payload.append('\0'); // status
    const int w = code | 1 | (seq << 12);
    payload.append(static_cast<char>(w & 0xFF));
    payload.append(static_cast<char>(w >> 8));
    return rv::aspep::framePayload(rv::aspep::kResponse, payload);
}

struct Stream
{
    QByteArray bytes;
    std::vector<QByteArray> chunks;
};

Stream makeStream(int maxChunk)
{
    std::mt19937 rng(20240305);
    Stream s;
    s.bytes += rv::aspep::headerBytes(rv::aspep::encodeBeacon(2, 0, 7, 13, 32)); // TXS 13: 448 bytes
    int seq = 0;
    for (int i = 0; i < 4000; ++i) {
        const unsigned pick = rng() % 100;
        if (pick < 70) {
            // Data log: timestamp, 130 samples of 2 bytes, trailer word.
            s.bytes += rv::aspep::framePayload(rv::aspep::kData, randomBytes(rng, 266));
        } else if (pick < 95) {
            // Runtime status: 19 registers, mostly 4 bytes.
            s.bytes += responsePacket(rng, 64, 0x010, seq);
            seq = (seq + 1) & 0xF;
        } else if (pick < 99) {
            s.bytes += rv::aspep::headerBytes(rv::aspep::withHeaderCrc(0x6));
        } else {
            s.bytes += responsePacket(rng, 416, 0x100, 0); // the 104-parameter reply
        }
    }
    std::uniform_int_distribution<int> size(1, maxChunk);
    for (qsizetype at = 0; at < s.bytes.size();) {
        const int n = size(rng);
        s.chunks.push_back(s.bytes.mid(at, n));
        at += n;
    }
    return s;
}

// The engine's side of the receiver: a handler registered for every response (as the motor model
// does before each request), dispatch by the echo, data-log records to a callback.
class Sink final : public rv::AspepReceiverListener
{
public:
    explicit Sink(const rv::Clock &clock) : m_registry(clock, rv::DwLocalizations(true)) {}

    void onBeacon(const rv::aspep::Beacon &) override {}
    void onPing() override { ++pings; }
    std::optional<QString> onPayload(int type, const QByteArray &payload) override
    {
        if (type == rv::aspep::kResponse && payload.size() >= 2) {
            const int w = static_cast<quint8>(payload.at(payload.size() - 2)) | static_cast<quint8>(payload.back()) << 8;
            m_registry.registerHandler(w & 0x0FF8, w >> 12, m_handler);
        }
        return rv::dispatchMcpPayload(type, payload, m_registry, m_onDataLog, m_ui);
    }
    void onNack(int) override { ++faults; }
    void onFault() override { ++faults; }

    std::size_t responseBytes = 0, dataLogBytes = 0, pings = 0, faults = 0;

private:
    rv::DwLocalizations m_ui{true};
    rv::ResponseRegistry m_registry;
    rv::ResponseHandler m_handler = [this](const QByteArray &r) { responseBytes += static_cast<std::size_t>(r.size()); };
    rv::DataLogCallback m_onDataLog = [this](quint32, quint16, const QByteArray &d) {
        dataLogBytes += static_cast<std::size_t>(d.size());
    };
};

void BM_ReceiverAndDispatch(benchmark::State &state)
{
    rv::DebugLogger::resetLevel(rv::LogLevel::Info); // the program's default filter
    const Stream stream = makeStream(static_cast<int>(state.range(0)));
    rv::ManualClock clock;
    Sink sink(clock);
    rv::AspepReceiver receiver(clock, rv::DwLocalizations(true), sink);
    for (auto _ : state) {
        for (const QByteArray &chunk : stream.chunks) {
            receiver.append(chunk);
            receiver.parse();
        }
    }
    if (sink.faults != 0)
        state.SkipWithError("the stream produced framing faults");
    const auto total = static_cast<double>(state.iterations()) * static_cast<double>(stream.bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["x_link"] = benchmark::Counter(total / kLinkBytesPerSecond, benchmark::Counter::kIsRate);
    state.counters["chunks"] = static_cast<double>(stream.chunks.size());
}

} // namespace

// Largest chunk: 64 bytes (a busy reader), 512 (a typical read), 4096 (a backlog).
BENCHMARK(BM_ReceiverAndDispatch)->Arg(64)->Arg(512)->Arg(4096);

BENCHMARK_MAIN();
