/*
 * Turns motor steps into data-log packets. The constructor registers the stream as a motor
 * observer, and the destructor removes it. start records the configuration, rate and start time.
 * Each motorStepped call then takes every sample that has come due, and appendSample builds the
 * packets and hands each finished one to the sink. Host silence beyond kHostSilenceMs ends the
 * stream before any sampling.
 */
#include "datalog_stream.h"

#include "datalog_signals.h"
#include "protocol/aspep_codec.h"
#include "wire.h"

#include <algorithm>

namespace rv::sim {

namespace {
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
} // namespace

DataLogStream::DataLogStream(SimMotor &motor) : m_motor(motor)
{
    m_motor.addObserver(this);
}

DataLogStream::~DataLogStream()
{
    m_motor.removeObserver(this);
}

void DataLogStream::start(const DataLogConfig &config)
{
    m_config = config;
    m_streaming = true;
    // Clamped to at least 1, so the divisions by m_rate below never divide by zero.
    m_rate = std::max(1, m_motor.dataLogRate());
    m_startMs = m_motor.timeMs();
    // Raises the last-heard time to the start, so an old timestamp cannot stop a fresh stream at
    // its first step.
    m_lastHeardMs = std::max(m_lastHeardMs, m_startMs);
    m_taken = 0;
    m_payload.clear();
}

void DataLogStream::stop()
{
    m_streaming = false;
    m_payload.clear();
}

void DataLogStream::motorStepped(const MotorSnapshot &state, const MotorConstants &constants, std::int64_t endMs)
{
    if (!m_streaming)
        return;
    if (endMs - m_lastHeardMs > kHostSilenceMs) {
        stop();
        if (m_onSilence)
            m_onSilence();
        return;
    }
    // Integers throughout, so the count of samples due never drifts from rate × elapsed time.
    const std::int64_t elapsedUs = (endMs - m_startMs) * 1000;
    // At rate 1000 with 20 ms elapsed, sample n is due once (n+1)·1e6 ≤ 20000·1000, so samples 0
    // to 19 are taken.
    while ((m_taken + 1) * kMicrosPerSecond <= elapsedUs * m_rate) {
        const double takenAtUs = static_cast<double>(m_taken + 1) * kMicrosPerSecond / m_rate;
        // Each sample reads the motor as it was at its due time, which lies (elapsedUs −
        // takenAtUs) microseconds, here converted to seconds, before the step's end.
        appendSample(state.before((static_cast<double>(elapsedUs) - takenAtUs) / kMicrosPerSecond), constants);
    }
}

void DataLogStream::appendSample(const MotorSnapshot &state, const MotorConstants &constants)
{
    const int slot = static_cast<int>(m_taken % kSamplesPerPacket);
    if (slot == 0) {
        m_payload.clear();
        m_payload.reserve(m_config.payloadBytes());
        appendLe32(m_payload, static_cast<std::uint32_t>(m_taken * kMicrosPerSecond / m_rate));
    }
    for (const std::uint16_t id : m_config.ids16)
        appendLe16(m_payload, static_cast<std::uint16_t>(dataLogSignalValue(id, state, constants)));
    if (slot == kSamplesPerPacket - 1) {
        for (const std::uint16_t id : m_config.ids32)
            appendLe32(m_payload, static_cast<std::uint32_t>(dataLogSignalValue(id, state, constants)));
    }
    ++m_taken;
    // Only a full packet of 16 samples gets its trailer and reaches the sink; partial packets stay
    // in m_payload.
    if (slot == kSamplesPerPacket - 1) {
        appendLe16(m_payload, m_config.mark);
        if (m_sink)
            m_sink(rv::aspep::framePayload(rv::aspep::kData, m_payload));
        m_payload.clear();
    }
}

} // namespace rv::sim
