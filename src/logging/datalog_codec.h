#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace rv {

// The motor samples a chosen set of its registers at a high rate and streams them back unasked.
// This file knows those signals, builds the block that tells the motor which ones to sample, and
// turns a received data-log payload into samples. It has no state: the Motor keeps the
// configuration it last sent and hands it in with every packet.

struct DataLogSignal
{
    int id;           // runtime register id, motor bits clear
    const char *name; // CSV column and preferences key
    int width;        // bits per value in the stream: 16 or 32
};

// Every signal the program can name, in table order.
const std::array<DataLogSignal, 21> &dataLogSignals();

// The signal's name, or "" for an id the program does not know.
QString signalName(int id);

// The nine signals the program always records: IA, IB, IQ, IQRef, ID, IDRef, EElAngle, ESpeed
// (16-bit) and Position (32-bit), in that order.
const QList<int> &fixedDataLogConfig();

// Type bits of a register id (bits 3 to 5): which group a signal travels in.
constexpr int kDataLogTypeMask = 0x38;
constexpr int kDataLogType16 = 0x10;
constexpr int kDataLogType32 = 0x18;

// Rate codes the motor is configured with; the 32-bit group arrives in every sixteenth sample.
constexpr int kDataLogRate16 = 7;
constexpr int kDataLogRate32 = 15;
constexpr int kDataLogSamplesPer32 = 16;

struct DataLogConfigBlock
{
    QByteArray block;      // written as the raw register 1321; empty when there is nothing to send
    QByteArray ids16Bytes; // id bytes (motor bit set, little-endian) of the 16-bit group
    QByteArray ids32Bytes; // ... and of every other id
};

// The configuration block for `ids`: 0xFE 0x07, rate16, count16, rate32, count32, the 16-bit ids,
// the other ids, then the low byte of `mark`. Ids whose type is not 16-bit go to the 32-bit group
// here, but the decoder reads only 16- and 32-bit signals. An empty list gives an empty block.
DataLogConfigBlock buildConfigBlock(const QList<int> &ids, int mark, int rate16 = kDataLogRate16,
                                    int rate32 = kDataLogRate32);

// One sample: the 16-bit signals' values in configuration order, followed in every sixteenth
// sample of a packet by the 32-bit signals' values.
using DataLogSample = std::vector<double>;
using DataLogSamples = std::vector<DataLogSample>;

// Raw register value to engineering units (the Motor's runtime conversion). An empty function
// passes raw values through.
using DataLogTransform = std::function<double(int id, std::int64_t raw)>;

struct DataLogDecodeResult
{
    DataLogSamples samples;
    QString error; // empty when the packet decoded
    bool ok() const { return error.isEmpty(); }
};

// Decodes one payload (timestamp and trailer already removed). Every complete sample is decoded;
// a payload that ends inside a sample is an error, and then no samples are returned at all.
DataLogDecodeResult decodeDataLogPacket(const QList<int> &config, QByteArrayView payload,
                                        const DataLogTransform &transform);

// The same, into `samples`, whose inner vectors are reused so that a steady stream decodes without
// allocating. On error `samples` is left empty and the reason is returned; on success an empty text.
QString decodeDataLogPacketInto(const QList<int> &config, QByteArrayView payload,
                                const DataLogTransform &transform, DataLogSamples &samples);

} // namespace rv
