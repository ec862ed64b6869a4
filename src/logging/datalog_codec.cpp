#include "logging/datalog_codec.h"


namespace rv {

namespace {

constexpr std::array<DataLogSignal, 21> kSignals{{
    {88, "Speed", 32},
    {152, "SpeedRef", 32},
    {2000, "IA", 16},
    {2064, "IB", 16},
    {2128, "IAlpha", 16},
    {2192, "IBeta", 16},
    {2256, "IQ", 16},
    {2320, "ID", 16},
    {2384, "IQRef", 16},
    {2448, "IDRef", 16},
    {2512, "VQ", 16},
    {2576, "VD", 16},
    {2640, "VAlpha", 16},
    {2648, "Position", 32},
    {2704, "VBeta", 16},
    {2768, "EElAngle", 16},
    {2832, "ESpeed", 16},
    {3280, "StoElAngle", 16},
    {3344, "StoRotSpeed", 16},
    {3536, "StoBemfAlpha", 16},
    {3600, "StoBemfBeta", 16},
}};

// The width column must agree with the type bits, since the decoder goes by the bits.
constexpr bool widthsMatchTypeBits()
{
    for (const auto &s : kSignals) {
        const int type = s.id & kDataLogTypeMask;
        if ((s.width == 16) != (type == kDataLogType16) || (s.width == 32) != (type == kDataLogType32))
            return false;
    }
    return true;
}
static_assert(widthsMatchTypeBits());

void appendIdBytes(QByteArray &out, int id)
{
    out.append(static_cast<char>((id | 1) & 0xFF));
    out.append(static_cast<char>((id >> 8) & 0xFF));
}

// The configured ids split by group. Packets arrive hundreds of times a second with the same short
// configuration, so the groups live on the stack; a longer list than fits cannot be a real
// configuration (the block counts signals in one byte) but is still handled, by a heap copy.
class Groups
{
public:
    explicit Groups(const QList<int> &config)
    {
        int n16 = 0;
        int n32 = 0;
        for (int id : config) {
            const int type = id & kDataLogTypeMask;
            n16 += type == kDataLogType16;
            n32 += type == kDataLogType32;
        }
        m_n16 = n16;
        m_n32 = n32;
        int *ids = m_inline.data();
        if (static_cast<std::size_t>(n16 + n32) > m_inline.size()) {
            m_heap.resize(static_cast<std::size_t>(n16 + n32));
            ids = m_heap.data();
        }
        m_ids = ids;
        int at16 = 0;
        int at32 = n16;
        for (int id : config) {
            const int type = id & kDataLogTypeMask;
            if (type == kDataLogType16)
                ids[at16++] = id;
            else if (type == kDataLogType32)
                ids[at32++] = id;
        }
    }
    Groups(const Groups &) = delete;
    Groups &operator=(const Groups &) = delete;

    int n16() const { return m_n16; }
    int n32() const { return m_n32; }
    const int *ids16() const { return m_ids; }
    const int *ids32() const { return m_ids + m_n16; }

private:
    std::array<int, 32> m_inline{};
    std::vector<int> m_heap;
    int *m_ids = nullptr;
    int m_n16 = 0;
    int m_n32 = 0;
};

// Little-endian signed reads; the caller has checked that the bytes are there.
inline std::int16_t readS16(const unsigned char *p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline std::int32_t readS32(const unsigned char *p)
{
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
                            | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

} // namespace

const std::array<DataLogSignal, 21> &dataLogSignals()
{
    return kSignals;
}

QString signalName(int id)
{
    for (const auto &s : kSignals) {
        if (s.id == id)
            return QString::fromLatin1(s.name);
    }
    return QString();
}

const QList<int> &fixedDataLogConfig()
{
    static const QList<int> config{2000, 2064, 2256, 2384, 2320, 2448, 2768, 2832, 2648};
    return config;
}

DataLogConfigBlock buildConfigBlock(const QList<int> &ids, int mark, int rate16, int rate32)
{
    DataLogConfigBlock out;
    for (int id : ids)
        appendIdBytes((id & kDataLogTypeMask) == kDataLogType16 ? out.ids16Bytes : out.ids32Bytes, id);
    if (ids.isEmpty())
        return out;

    QByteArray &b = out.block;
    b.reserve(7 + out.ids16Bytes.size() + out.ids32Bytes.size());
    b.append(static_cast<char>(0xFE));
    b.append(static_cast<char>(0x07));
    b.append(static_cast<char>(rate16 & 0xFF));
    b.append(static_cast<char>((out.ids16Bytes.size() / 2) & 0xFF));
    b.append(static_cast<char>(rate32 & 0xFF));
    b.append(static_cast<char>((out.ids32Bytes.size() / 2) & 0xFF));
    b.append(out.ids16Bytes);
    b.append(out.ids32Bytes);
    b.append(static_cast<char>(mark & 0xFF));
    return out;
}

QString decodeDataLogPacketInto(const QList<int> &config, QByteArrayView payload,
                                const DataLogTransform &transform, DataLogSamples &samples)
{
    const Groups groups(config);
    const qsizetype bytes16 = 2 * static_cast<qsizetype>(groups.n16());
    const qsizetype bytes32 = 4 * static_cast<qsizetype>(groups.n32());
    const qsizetype size = payload.size();

    if (bytes16 == 0 && bytes32 == 0) {
        samples.clear();
        if (size == 0)
            return QString();
        return QStringLiteral("%1 bytes but no 16- or 32-bit signal configured").arg(size);
    }

    // First walk the sample boundaries, so a packet that ends inside a sample is refused before
    // any value goes through the conversion (which has side effects such as the last position).
    // Every sixteen samples consume at least four bytes, so the walk ends.
    qsizetype count = 0;
    qsizetype offset = 0;
    int k = 0;
    while (offset < size) {
        const qsizetype need = bytes16 + (k == kDataLogSamplesPer32 - 1 ? bytes32 : 0);
        if (need > size - offset) {
            samples.clear();
            return QStringLiteral("payload of %1 bytes ends inside sample %2 (needs %3 bytes at offset %4)")
                .arg(size)
                .arg(count)
                .arg(need)
                .arg(offset);
        }
        offset += need;
        ++count;
        k = (k + 1) % kDataLogSamplesPer32;
    }

    // Without a conversion the raw values pass through, as for a register that has none.
    const auto convert = [&transform](int id, std::int64_t raw) {
        return transform ? transform(id, raw) : static_cast<double>(raw);
    };
    samples.resize(static_cast<std::size_t>(count));
    const auto *p = reinterpret_cast<const unsigned char *>(payload.data());
    k = 0;
    for (DataLogSample &sample : samples) {
        sample.clear();
        sample.reserve(static_cast<std::size_t>(groups.n16() + groups.n32()));
        for (int i = 0; i < groups.n16(); ++i, p += 2)
            sample.push_back(convert(groups.ids16()[i], readS16(p)));
        if (k == kDataLogSamplesPer32 - 1) {
            for (int i = 0; i < groups.n32(); ++i, p += 4)
                sample.push_back(convert(groups.ids32()[i], readS32(p)));
            k = 0;
        } else {
            ++k;
        }
    }
    return QString();
}

DataLogDecodeResult decodeDataLogPacket(const QList<int> &config, QByteArrayView payload,
                                        const DataLogTransform &transform)
{
    DataLogDecodeResult result;
    result.error = decodeDataLogPacketInto(config, payload, transform, result.samples);
    return result;
}

} // namespace rv
