// Data-log throughput: decoding packets as the motor streams them, formatting their CSV lines,
// and the whole per-packet path of the home page (decode, then one flushed append to the file).
//
// The motor streams up to about 5,500 samples a second. Reported: samples per second; "x_stream",
// the multiple of that rate one core keeps up with. Target: 100x or more for each.
#include "common/platform_services.h"
#include "logging/datalog_codec.h"
#include "logging/datalogger.h"
#include "motor/conversions.h"
#include "motor/parameter_set.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>

namespace {

constexpr double kStreamSamplesPerSecond = 5500.0;
constexpr int kSamplesPerPacket = 16;

// The motor's own conversions with default parameters, as the Motor applies them.
double convert(int id, std::int64_t raw)
{
    static const rv::MotorUnits units(rv::defaultParameters());
    static rv::RuntimeState state;
    return rv::transformData(id, rv::Number::integer(raw), units, state, false).toDouble();
}

std::vector<QByteArray> packets()
{
    std::mt19937 rng(1);
    std::vector<QByteArray> out(64, QByteArray(260, '\0'));
    for (auto &p : out)
        for (char &c : p)
            c = static_cast<char>(rng() & 0xFF);
    return out;
}

void report(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kSamplesPerPacket);
    state.counters["x_stream"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSamplesPerPacket
                                                        / kStreamSamplesPerSecond,
                                                    benchmark::Counter::kIsRate);
}

void BM_decodePacket(benchmark::State &state)
{
    const auto input = packets();
    const rv::DataLogTransform transform = convert;
    rv::DataLogSamples samples;
    std::size_t i = 0;
    for (auto _ : state) {
        const QString error = rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), input[i++ % input.size()], transform, samples);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(samples.data());
    }
    report(state);
}
BENCHMARK(BM_decodePacket);

void BM_formatRows(benchmark::State &state)
{
    rv::DataLogSamples samples;
    rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), packets().front(), convert, samples);
    QByteArray out;
    for (auto _ : state) {
        out.resize(0);
        rv::DataLogger::appendRows(samples, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_formatRows);

void BM_decodeAndAppendToFile(benchmark::State &state)
{
    QTemporaryDir dir;
    rv::RecordingPlatformServices services;
    services.documents = dir.path();
    rv::DataLogger logger(services);
    if (!logger.create(rv::DataLogger::headerLine(rv::fixedDataLogConfig()))) {
        state.SkipWithError("cannot create the data-log file");
        return;
    }
    const auto input = packets();
    const rv::DataLogTransform transform = convert;
    rv::DataLogSamples samples;
    std::size_t i = 0;
    for (auto _ : state) {
        rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), input[i++ % input.size()], transform, samples);
        logger.log(samples);
    }
    report(state);
}
BENCHMARK(BM_decodeAndAppendToFile);

} // namespace

BENCHMARK_MAIN();
