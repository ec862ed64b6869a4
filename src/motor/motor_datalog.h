#pragma once

#include "logging/datalog_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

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

} // namespace rv
