/*
 * Turns the value bytes of a motor reply into numbers or strings, one key at a time in request
 * order. Each decoder runs a single ValueReader over the reply. The reader keeps the trailing
 * status byte out of numeric reads and advances one offset as it goes. Each key's read is picked
 * by the link mode and the key's id or type bits. A read that runs out of bytes stops the loop and
 * records an error naming the offset reached, while the values decoded before it are kept.
 */
#include "motor/reply_decoding.h"

#include "motor/runtime_registers.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <optional>

namespace rv {

namespace {

constexpr int kFirstRealId = 128;
constexpr std::uint8_t kUsbFloatFlag = 1;
constexpr std::uint8_t kUsbUnsignedFlag = 2; // a uint32 endpoint's value beyond the int32 range

// Reads little-endian fields from the value bytes of a reply (everything before its status
// byte); every read checks the remaining length first.
class ValueReader
{
public:
    explicit ValueReader(const QByteArray &reply)
        : m_data(reinterpret_cast<const std::uint8_t *>(reply.constData())),
          m_size(reply.isEmpty() ? 0 : static_cast<std::size_t>(reply.size()) - 1),
          m_whole(static_cast<std::size_t>(reply.size()))
    {
    }

    std::size_t offset() const { return m_offset; }
    std::size_t size() const { return m_size; }
    // The first test keeps the subtraction from wrapping once zeroTerminated has moved the offset
    // onto or past the status byte; from then on every numeric read fails. For example, a 9-byte
    // reply has 8 value bytes, so two 4-byte reads succeed and a third fails.
    bool has(std::size_t n) const { return m_offset <= m_size && m_size - m_offset >= n; }

    std::optional<std::uint8_t> u8()
    {
        if (!has(1))
            return std::nullopt;
        return m_data[m_offset++];
    }
    std::optional<std::int16_t> s16()
    {
        if (!has(2))
            return std::nullopt;
        const auto v = qFromLittleEndian<std::int16_t>(m_data + m_offset);
        m_offset += 2;
        return v;
    }
    std::optional<std::int32_t> s32()
    {
        if (!has(4))
            return std::nullopt;
        const auto v = qFromLittleEndian<std::int32_t>(m_data + m_offset);
        m_offset += 4;
        return v;
    }
    std::optional<float> f32()
    {
        const auto bits = s32();
        if (!bits)
            return std::nullopt;
        float f;
        // Copies the int32's bits into a float, so the four bytes are taken as an IEEE single
        // rather than converted from an integer.
        std::memcpy(&f, &*bits, sizeof f);
        return f;
    }
    // The bytes up to the next 0 byte (consumed with it), or nothing when there is none. The
    // search runs over the whole reply: a last string may end at the status byte (status 0).
    std::optional<QString> zeroTerminated()
    {
        const void *zero = m_offset < m_whole ? std::memchr(m_data + m_offset, 0, m_whole - m_offset) : nullptr;
        if (!zero)
            return std::nullopt;
        const auto end = static_cast<std::size_t>(static_cast<const std::uint8_t *>(zero) - m_data);
        QString text = QString::fromLatin1(reinterpret_cast<const char *>(m_data + m_offset),
                                           static_cast<qsizetype>(end - m_offset));
        m_offset = end + 1;
        return text;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;  // the value bytes, without the status byte
    std::size_t m_whole; // with it
    std::size_t m_offset = 0;
};

Number widened(float f)
{
    return Number::real(static_cast<double>(f));
}

// A USB answer record entry: flag byte, then 4 bytes read as the flag says.
constexpr std::size_t kUsbEntryBytes = 5;

std::optional<Number> readUsbValue(ValueReader &in)
{
    // Checking all five bytes first means a short entry consumes nothing, so the error reports the
    // offset where the entry began.
    if (!in.has(kUsbEntryBytes))
        return std::nullopt;
    const auto flag = in.u8();
    if (!flag)
        return std::nullopt;
    if (*flag == kUsbFloatFlag) {
        const auto f = in.f32();
        return f ? std::optional<Number>(widened(*f)) : std::nullopt;
    }
    if (*flag == kUsbUnsignedFlag) {
        const auto i = in.s32();
        // The signed read is reinterpreted as uint32, so bytes FF FF FF FF give 4294967295 rather
        // than -1.
        return i ? std::optional<Number>(Number::integer(static_cast<std::uint32_t>(*i))) : std::nullopt;
    }
    const auto i = in.s32();
    return i ? std::optional<Number>(Number::integer(*i)) : std::nullopt;
}

QString shortReply(int id, const ValueReader &in, std::size_t width)
{
    // Needed is offset plus width, and a failed read leaves the offset at the entry's start. For
    // example, 6 value bytes with the second ASPEP id at offset 4 give "6 value bytes, 8 needed".
    return QStringLiteral("reply too short at id %1: %2 value bytes, %3 needed")
        .arg(id)
        .arg(in.size())
        .arg(in.offset() + width);
}

} // namespace

Decoded<Number> decodeParameterReply(const std::vector<int> &ids, const QByteArray &reply, bool usbMode)
{
    Decoded<Number> out;
    ValueReader in(reply);
    for (const int id : ids) {
        std::optional<Number> value;
        if (usbMode) {
            value = readUsbValue(in);
        } else if (id < kFirstRealId) {
            if (const auto i = in.s32())
                value = Number::integer(*i);
        } else if (const auto f = in.f32()) {
            value = widened(*f);
        }
        if (!value) {
            out.error = shortReply(id, in, usbMode ? kUsbEntryBytes : 4);
            return out;
        }
        out.values.insert(id, *value);
    }
    return out;
}

Decoded<QString> decodeManufactureReply(const std::vector<int> &keys, const QByteArray &reply)
{
    Decoded<QString> out;
    ValueReader in(reply);
    for (const int key : keys) {
        // Keys of other types consume no bytes and get no entry in the result.
        if (elementTypeOf(key) != ElementType::String)
            continue;
        const auto text = in.zeroTerminated();
        if (!text) {
            out.error = QStringLiteral("string of id %1 has no terminating 0 byte (from offset %2 of %3 value bytes)")
                            .arg(key)
                            .arg(in.offset())
                            .arg(in.size());
            return out;
        }
        out.values.insert(key, *text);
    }
    return out;
}

Decoded<Number> decodeRuntimeReply(const std::vector<int> &keys, const QByteArray &reply, bool usbMode)
{
    Decoded<Number> out;
    ValueReader in(reply);
    for (const int key : keys) {
        std::optional<Number> value;
        // Starts at the USB entry size, and each ASPEP branch overrides it so the error text names
        // the right width.
        std::size_t width = kUsbEntryBytes;
        if (usbMode) {
            value = readUsbValue(in);
        } else {
            switch (elementTypeOf(key)) {
            case ElementType::U8:
                width = 1;
                if (const auto v = in.u8())
                    value = Number::integer(*v);
                break;
            case ElementType::S16:
                width = 2;
                if (const auto v = in.s16())
                    value = Number::integer(*v);
                break;
            case ElementType::S32:
                width = 4;
                if (const auto v = in.s32())
                    value = Number::integer(*v);
                break;
            default:
                // Skipping the error check and the insert leaves such keys absent. In USB mode
                // every key is read as a five-byte entry, whatever its type.
                continue; // strings and raw blocks are not delivered by this read
            }
        }
        if (!value) {
            out.error = shortReply(key, in, width);
            return out;
        }
        out.values.insert(key, *value);
    }
    return out;
}

} // namespace rv
