#include "firmware/intel_hex.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace rv {

const QString kBadChecksumText = QStringLiteral("bad checksum in the firmware file");
const QString kBadBaseAddressText = QStringLiteral("The firmware data (base address) is not correct");
const QString kBadDataLengthText = QStringLiteral("The firmware data (data length) is not correct");
const QString kImageTooLargeText = QStringLiteral("The firmware data (size) is larger than 2 MiB");
const QString kOutsideFlashText = QStringLiteral("The firmware data (address) is outside the flash");
const QString kNoEndOfFileText =
    QStringLiteral("The firmware file has no end-of-file record (it may be cut short)");
const QString kSegmentAddressText =
    QStringLiteral("The firmware file uses extended segment addresses (record type 02), which cannot reach the flash");

std::uint64_t flashEnd()
{
    return static_cast<std::uint64_t>(flash::kStart) + static_cast<std::uint64_t>(flash::kMaxImageBytes);
}

QString hexFileErrorText(const QString &path)
{
    return QStringLiteral("Error trying to open the file '") + path + QLatin1Char('\'');
}

namespace {

enum RecordType : int {
    kDataRecord = 0,
    kEndOfFile = 1,
    kExtendedSegmentAddress = 2,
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

// Places data records into one image. Records may come in any address order, so the image is
// laid out only once the whole file has been read (the span is known then): first every record is
// seen to learn the lowest and highest address, then every record is copied into place. The
// bytes a record has filled are remembered, so an overlap is caught wherever it lands.
class ImageBuilder
{
public:
    // First pass. False when the record reaches past the 32-bit address space.
    bool see(std::uint64_t address, qsizetype size)
    {
        if (size == 0)
            return true; // carries nothing, places nothing
        const std::uint64_t end = address + static_cast<std::uint64_t>(size);
        if (end > kAddressSpaceEnd)
            return false;
        if (!m_started || address < m_low)
            m_low = address;
        if (!m_started || end > m_high)
            m_high = end;
        m_started = true;
        return true;
    }

    bool started() const { return m_started; }
    std::uint64_t low() const { return m_low; }
    std::uint64_t high() const { return m_high; }

    // Between the passes, once the span is known to be small enough.
    void allocate()
    {
        const auto size = static_cast<qsizetype>(m_high - m_low);
        m_data = QByteArray(size, '\xFF');
        m_filled.assign(static_cast<size_t>(size), false);
    }

    // Second pass. False when the record overlaps bytes an earlier one placed.
    bool place(std::uint64_t address, const QByteArray &data)
    {
        const auto from = static_cast<qsizetype>(address - m_low);
        const qsizetype to = from + data.size();
        const auto filled = m_filled.begin();
        if (std::find(filled + from, filled + to, true) != filled + to)
            return false;
        std::fill(filled + from, filled + to, true);
        std::memcpy(m_data.data() + from, data.constData(), static_cast<std::size_t>(data.size()));
        return true;
    }

    const QByteArray &data() const { return m_data; }

private:
    bool m_started = false;
    std::uint64_t m_low = 0;
    std::uint64_t m_high = 0;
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

namespace {

enum class Pass { See, Place };

struct ReadState
{
    bool endOfFile = false;
    std::optional<std::uint32_t> lastUpper;
};

// One pass over the records of `content`. Returns a failure, or nothing when every record was
// taken.
std::optional<FirmwareImageResult> readRecords(QByteArrayView content, const QString &path, Pass pass,
                                               ImageBuilder &builder, ReadState &state)
{
    std::uint32_t upper = kInitialUpperAddress;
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
        switch (record.type) {
        case kEndOfFile:
            // Concatenated files carry one per part: the records after it are read as well.
            state.endOfFile = true;
            break;
        case kExtendedSegmentAddress:
            // Segment addresses reach the first 1 MiB only, never the flash at 0x08000000.
            return failure(kSegmentAddressText, true);
        case kExtendedLinearAddress:
            if (record.data.size() != 2)
                return failure(hexFileErrorText(path), true);
            upper = static_cast<std::uint32_t>(static_cast<std::uint8_t>(record.data[0]) << 8
                                               | static_cast<std::uint8_t>(record.data[1]));
            state.lastUpper = upper;
            break;
        case kDataRecord: {
            const std::uint64_t address = (static_cast<std::uint64_t>(upper) << 16) + record.offset;
            const bool taken = pass == Pass::See ? builder.see(address, record.data.size())
                                                 : record.data.isEmpty() || builder.place(address, record.data);
            if (!taken)
                return failure(hexFileErrorText(path), true);
            break;
        }
        default:
            break; // start addresses: nothing to write
        }
    }
    return std::nullopt;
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
    ReadState state;
    if (auto failed = readRecords(content, path, Pass::See, builder, state))
        return *failed;
    if (!builder.started()) {
        FirmwareImageResult result;
        if (state.lastUpper)
            result.image.baseAddress = *state.lastUpper << 16;
        const QString problem = checkImage(result.image);
        return failure(problem, problem == kImageTooLargeText);
    }
    // A file cut short (a copy or download that stopped) would write half an application.
    if (!state.endOfFile)
        return failure(kNoEndOfFileText, true);
    // Refused before a byte is laid out: the span could be up to 4 GiB.
    if (builder.low() >= flash::kStart && builder.high() > flashEnd())
        return failure(kOutsideFlashText, true);
    if (builder.high() - builder.low() > static_cast<std::uint64_t>(flash::kMaxImageBytes))
        return failure(kImageTooLargeText, true);
    builder.allocate();
    ReadState again;
    if (auto failed = readRecords(content, path, Pass::Place, builder, again))
        return *failed;

    FirmwareImageResult result;
    result.image.data = builder.data();
    result.image.baseAddress = static_cast<std::uint32_t>(builder.low());
    const QString problem = checkImage(result.image);
    if (!problem.isEmpty())
        return failure(problem, problem == kImageTooLargeText || problem == kOutsideFlashText);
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
    // Past the flash end the page numbers would no longer name pages of this flash.
    if (static_cast<std::uint64_t>(image.baseAddress) + static_cast<std::uint64_t>(image.data.size()) > flashEnd())
        return kOutsideFlashText;
    return QString();
}

} // namespace rv
