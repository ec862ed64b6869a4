#pragma once

#include "datalog_config.h"
#include "sim_motor.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace rv::sim {

// The data log of one link: once configured it samples the motor at the motor's data-log rate
// and hands out ASPEP data packets (type 0x9) of 16 samples each.
//
// Timing. Sample n (counting from 0 at the configuration) covers the n-th sample period after the
// configuration and is taken at its end, (n + 1) / rate seconds in. Samples are paced by the
// motor's clock only, so over N simulated seconds exactly rate × N samples are taken, none twice.
//
// Packet payload: uint32 timestamp, 16 samples, uint16 trailer, little-endian. The timestamp is
// the start of the packet's first sample period in microseconds since the configuration,
// floor(index × 1e6 / rate), wrapping at 2^32; the index of the first sample can thus be
// recovered as ceil(timestamp × rate / 1e6). Each sample holds the 16-bit signals in configuration
// order; the last sample of a packet adds the 32-bit signals. The trailer carries the
// configuration's mark (high byte 0), telling packets of an older configuration apart.
//
// The stream stops by itself when the host has not been heard for more than 5 s (a datagram link
// has no disconnect) and starts afresh, from sample 0, with the next configuration.
class DataLogStream : private MotorObserver
{
public:
    using Sink = std::function<void(const QByteArray &packet)>;

    explicit DataLogStream(SimMotor &motor);
    ~DataLogStream();
    DataLogStream(const DataLogStream &) = delete;
    DataLogStream &operator=(const DataLogStream &) = delete;

    void setSink(Sink sink) { m_sink = std::move(sink); }
    // Called when the stream stops because the host fell silent.
    void setSilenceHandler(std::function<void()> handler) { m_onSilence = std::move(handler); }

    // Starts sampling at the motor's present time with its present data-log rate.
    void start(const DataLogConfig &config);
    void stop();
    void hostHeard(std::int64_t nowMs) { m_lastHeardMs = nowMs; }

    bool streaming() const { return m_streaming; }
    int rate() const { return m_rate; }
    // Samples taken since the configuration, and those of them waiting for their packet to fill.
    std::int64_t samplesTaken() const { return m_taken; }
    int bufferedSamples() const { return static_cast<int>(m_taken % kSamplesPerPacket); }

    static constexpr std::int64_t kHostSilenceMs = 5000;

private:
    void motorStepped(const MotorSnapshot &state, const MotorConstants &constants, std::int64_t endMs) override;
    void appendSample(const MotorSnapshot &state, const MotorConstants &constants);

    SimMotor &m_motor;
    Sink m_sink;
    std::function<void()> m_onSilence;
    DataLogConfig m_config;
    bool m_streaming = false;
    int m_rate = SimMotor::kDefaultDataLogRate;
    std::int64_t m_startMs = 0;
    std::int64_t m_lastHeardMs = 0;
    std::int64_t m_taken = 0;
    QByteArray m_payload;
};

} // namespace rv::sim
