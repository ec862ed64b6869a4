#pragma once

#include "logging/datalog_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace rv {

// The motor model's side of the data log: the configuration it last sent and the samples of the
// last packet. The link work (sending the block, handling the answer) stays with Motor; this
// class keeps the state and does the byte work so both can be followed in one place.
class MotorDataLog
{
public:
    // Data-log configuration register (raw type; the request layer adds its length prefix).
    static constexpr int kConfigRegister = 1321;

    // The signals of the configuration last sent; the decoder reads packets with it.
    const QList<int> &config() const { return m_config; }
    const QByteArray &ids16Bytes() const { return m_ids16Bytes; }
    const QByteArray &ids32Bytes() const { return m_ids32Bytes; }
    int mark() const { return m_mark; }
    int rate16() const { return m_rate16; }
    int rate32() const { return m_rate32; }
    // Reused by every packet: a caller that keeps samples must copy them.
    const DataLogSamples &samples() const { return m_samples; }

    // Splits `ids` into the two id-byte groups. With at least one id it also builds the
    // configuration block, keeps `ids` as the configuration and advances the mark; with none it
    // returns an empty block and the configuration stays as it was.
    QByteArray prepare(const QList<int> &ids);

    // Decodes one packet's payload into samples() with the kept configuration. Returns the
    // error text, or an empty text when the packet decoded (then samples() holds it).
    QString decode(QByteArrayView payload, const DataLogTransform &transform);

private:
    QList<int> m_config;
    QByteArray m_ids16Bytes;
    QByteArray m_ids32Bytes;
    int m_mark = 1;
    int m_rate16 = kDataLogRate16;
    int m_rate32 = kDataLogRate32;
    DataLogSamples m_samples;
};

// Tells when the data log the window configured has stopped reaching it although the link stayed
// up: a motor restarted within the PING watchdog's grace keeps the link but forgets its
// configuration, and another host on the same bridge can restart or reconfigure the stream. Then
// the parameters are read again and the configuration sent again (no new handshake).
//
// Two signs, checked on each status tick: no packet of this window's configuration for 2 s while
// the motor reports running and its configuration was accepted (also while it is stopped, once
// it has shown that it streams when stopped); or packets that carry another configuration's mark
// in their trailer, which count as none of ours. The mark test applies only
// once a packet with this window's mark has been seen on the link, so a motor whose trailer holds
// something else never looks foreign. A refresh comes at most once per 10 s, so two hosts on one
// bridge cannot take the stream from each other in a loop.
class DataLogWatch
{
public:
    static constexpr std::int64_t kSilenceMs = 2000;
    static constexpr std::int64_t kMinRefreshIntervalMs = 10000;

    enum class Reason { Silent, SilentStopped, ForeignStream };

    // A new link, or none: nothing configured, nothing seen.
    void reset();
    // The motor accepted the configuration carrying `mark` (its low 8 bits go on the wire).
    void configured(int mark, std::int64_t nowMs);
    // A data-log packet arrived with this trailer.
    void packet(quint16 trailer, std::int64_t nowMs);
    // Whether a refresh is due now, and why; a due refresh counts as done from `nowMs`.
    std::optional<Reason> check(bool running, std::int64_t nowMs);
    // The log line's reason.
    static QString reasonText(Reason reason);

private:
    bool ownPacket(quint16 trailer) const;

    std::optional<int> m_mark;            // the mark of the configuration the motor accepted
    bool m_marksEchoed = false;           // a packet with our mark was seen on this link
    bool m_foreignSinceOwn = false;       // packets of another configuration came after ours
    std::int64_t m_lastOwnMs = 0;         // the last packet of ours, or the configuration's time
    std::optional<bool> m_running;        // as the last check saw it
    std::int64_t m_stateSinceMs = 0;      // since when it is so
    bool m_streamsWhenStopped = false;    // packets kept coming 2 s into a stop
    std::optional<std::int64_t> m_lastRefreshMs;
};

} // namespace rv
