#include "firmware/intel_hex.h"

#include <QFile>

#include <optional>
#include <vector>

namespace rv {

const QString kBadChecksumText = QStringLiteral("bad checksum in the firmware file");
const QString kBadBaseAddressText = QStringLiteral("The firmware data (base address) is not correct");
const QString kBadDataLengthText = QStringLiteral("The firmware data (data length) is not correct");
const QString kImageTooLargeText = QStringLiteral("The firmware data (size) is larger than 2 MiB");

QString hexFileErrorText(const QString &path)
{
    return QStringLiteral("Error trying to open the file '") + path + QLatin1Char('\'');
}

namespace {

enum RecordType : int {
    kDataRecord = 0,
    kExtendedLinearAddress = 4,
};

// Characters of a record around its data: ':' + count (2) + offset (4) + type (2) ... checksum (2).
constexpr qsizetype kRecordOverhead = 11;
constexpr std::uint64_t kAddressSpaceEnd = 0x1'0000'0000ULL;
constexpr std::uint32_t kInitialUpperAddress = flash::kStart >> 16;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Record
{
    int type = 0;
    std::uint32_t offset = 0;
    QByteArray data;
};

enum class LineStatus { Ok, Malformed, BadChecksum };

// One ':' line: every character after the colon a hex digit, the length exactly that of its
// byte count (a longer line would leave bytes we cannot account for), the checksum right.
LineStatus parseRecord(QByteArrayView line, Record &record)
{
    if (line.size() < kRecordOverhead || (line.size() - 1) % 2 != 0)
        return LineStatus::Malformed;
    const qsizetype pairs = (line.size() - 1) / 2;
    QByteArray bytes(pairs, Qt::Uninitialized);
    for (qsizetype i = 0; i < pairs; ++i) {
        const int high = hexDigit(line[1 + 2 * i]);
        const int low = hexDigit(line[2 + 2 * i]);
        if (high < 0 || low < 0)
            return LineStatus::Malformed;
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    const auto byteAt = [&](qsizetype i) { return static_cast<std::uint8_t>(bytes[i]); };
    const int count = byteAt(0);
    if (line.size() != kRecordOverhead + 2 * count)
        return LineStatus::Malformed;
    unsigned sum = 0;
    for (qsizetype i = 0; i < pairs - 1; ++i)
        sum += byteAt(i);
    if (((0x100 - (sum & 0xFF)) & 0xFF) != byteAt(pairs - 1))
        return LineStatus::BadChecksum;
    record.offset = static_cast<std::uint32_t>(byteAt(1) << 8 | byteAt(2));
    record.type = byteAt(3);
    record.data = bytes.mid(4, count);
    return LineStatus::Ok;
}

// Builds the image as records arrive, remembering which bytes a record has filled so that an
// overlap is caught even where it lands in an earlier gap.
class ImageBuilder
{
public:
    enum class Placed { Ok, Misplaced, TooLarge };

    Placed place(std::uint64_t address, const QByteArray &data)
    {
        if (data.isEmpty())
            return Placed::Ok; // carries nothing, places nothing
        const std::uint64_t end = address + static_cast<std::uint64_t>(data.size());
        if (end > kAddressSpaceEnd)
            return Placed::Misplaced;
        if (!m_started) {
            m_started = true;
            m_base = address;
        }
        if (address < m_base)
            return Placed::Misplaced;
        if (end - m_base > static_cast<std::uint64_t>(flash::kMaxImageBytes))
            return Placed::TooLarge;
        const auto from = static_cast<qsizetype>(address - m_base);
        const auto to = static_cast<qsizetype>(end - m_base);
        if (to > m_data.size()) {
            m_data.resize(to, '\xFF');
            m_filled.resize(static_cast<size_t>(to), false);
        }
        for (qsizetype i = from; i < to; ++i) {
            if (m_filled[static_cast<size_t>(i)])
                return Placed::Misplaced;
        }
        for (qsizetype i = from; i < to; ++i) {
            m_data[i] = data[i - from];
            m_filled[static_cast<size_t>(i)] = true;
        }
        return Placed::Ok;
    }

    bool started() const { return m_started; }
    std::uint32_t base() const { return static_cast<std::uint32_t>(m_base); }
    const QByteArray &data() const { return m_data; }

private:
    bool m_started = false;
    std::uint64_t m_base = 0;
    QByteArray m_data;
    std::vector<bool> m_filled;
};

FirmwareImageResult failure(const QString &warning, bool tellUser)
{
    FirmwareImageResult result;
    result.warning = warning;
    result.tellUser = tellUser;
    return result;
}

// The next line of `text` from `pos` (LF, CR LF or CR ends it); advances `pos` past its end.
QByteArrayView nextLine(QByteArrayView text, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
        ++pos;
    const QByteArrayView line = text.sliced(start, pos - start);
    if (pos < text.size()) {
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    return line;
}

} // namespace

FirmwareImageResult parseIntelHex(QByteArrayView content, const QString &path)
{
    if (!content.isValidUtf8())
        return failure(hexFileErrorText(path), true);
    // An editor's byte-order mark would otherwise hide the first record's colon.
    if (content.startsWith("\xEF\xBB\xBF"))
        content = content.sliced(3);

    ImageBuilder builder;
    std::uint32_t upper = kInitialUpperAddress;
    std::optional<std::uint32_t> lastUpper;
    qsizetype pos = 0;
    while (pos < content.size()) {
        const QByteArrayView line = nextLine(content, pos);
        if (line.isEmpty() || line[0] != ':')
            continue;
        Record record;
        switch (parseRecord(line, record)) {
        case LineStatus::Malformed:
            return failure(hexFileErrorText(path), true);
        case LineStatus::BadChecksum:
            return failure(kBadChecksumText, false);
        case LineStatus::Ok:
            break;
        }
        if (record.type == kExtendedLinearAddress) {
            if (record.data.size() != 2)
                return failure(hexFileErrorText(path), true);
            upper = static_cast<std::uint32_t>(static_cast<std::uint8_t>(record.data[0]) << 8
                                               | static_cast<std::uint8_t>(record.data[1]));
            lastUpper = upper;
        } else if (record.type == kDataRecord) {
            const std::uint64_t address = (static_cast<std::uint64_t>(upper) << 16) + record.offset;
            switch (builder.place(address, record.data)) {
            case ImageBuilder::Placed::Misplaced:
                return failure(hexFileErrorText(path), true);
            case ImageBuilder::Placed::TooLarge:
                return failure(kImageTooLargeText, true);
            case ImageBuilder::Placed::Ok:
                break;
            }
        }
    }

    FirmwareImageResult result;
    result.image.data = builder.data();
    if (builder.started())
        result.image.baseAddress = builder.base();
    else if (lastUpper)
        result.image.baseAddress = *lastUpper << 16; // no data: the check below reports it
    const QString problem = checkImage(result.image);
    if (!problem.isEmpty())
        return failure(problem, problem == kImageTooLargeText);
    return result;
}

FirmwareImageResult readIntelHexFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(hexFileErrorText(path), true);
    // Even one-byte records (13 characters per byte, with CR LF) spell the largest image we
    // accept in under 32 times its size; a bigger file cannot hold an image we would take, and
    // is not read into memory at all.
    constexpr qint64 kMaxFileBytes = 32 * static_cast<qint64>(flash::kMaxImageBytes);
    if (file.size() > kMaxFileBytes)
        return failure(kImageTooLargeText, true);
    const QByteArray content = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(hexFileErrorText(path), true);
    return parseIntelHex(content, path);
}

QString checkImage(const FirmwareImage &image)
{
    if ((image.baseAddress & (flash::kPageSize - 1)) != 0 || image.baseAddress < flash::kStart)
        return kBadBaseAddressText;
    const qsizetype pages = (image.data.size() + flash::kPageSize - 1) / flash::kPageSize;
    if (pages < 1)
        return kBadDataLengthText;
    if (image.data.size() > flash::kMaxImageBytes)
        return kImageTooLargeText;
    return QString();
}

} // namespace rv
