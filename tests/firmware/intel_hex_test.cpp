// The HEX reader against files written by the real tools (objcopy, srec_cat) and against small
// hand-made files for the rules the tools never break.
#include "firmware/intel_hex.h"

#include "firmware/firmware_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace rv;
using rv::test::makeHexWithObjcopy;
using rv::test::randomBytes;
using rv::test::runTool;
using rv::test::ToolRun;
using rv::test::writeFile;

namespace {

// One record line with its checksum.
QByteArray record(int type, int offset, const QByteArray &data)
{
    // Lays out the record's binary fields before hex encoding: byte count, big-endian 16-bit
    // offset, type, data, then the checksum. For an empty type-1 record at offset 0 the bytes are
    // 00 00 00 01, which gives exactly kEof below.
    QByteArray raw;
    raw.append(static_cast<char>(data.size()));
    raw.append(static_cast<char>(offset >> 8));
    raw.append(static_cast<char>(offset & 0xFF));
    raw.append(static_cast<char>(type));
    raw.append(data);
    unsigned sum = 0;
    for (char b : raw)
        sum += static_cast<std::uint8_t>(b);
    // The checksum is the two's complement of the low byte of the sum, so all bytes of the record
    // add up to 0 mod 256. The outer mask turns 0x100 into 0 when the sum's low byte is already 0;
    // for kEof the sum is 1, giving 0xFF.
    raw.append(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    return ':' + raw.toHex().toUpper();
}
QByteArray upper(int value)
{
    // Builds a type-4 record whose two data bytes are the upper half of the address, big-endian.
    // For example, 0x0800 becomes "800", is padded to "0800" and yields the bytes 08 00.
    return record(4, 0, QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(4, '0')));
}
QByteArray data(int offset, const QByteArray &bytes)
{
    return record(0, offset, bytes);
}
// A zero-length type-1 record at offset 0 with checksum 0xFF, built by hand so it can also be
// checked against record().
const QByteArray kEof = ":00000001FF";

// Every record, the last one included, gets the same line end, so a case can swap in "\r\n" or
// "\r" and test only the line-end handling.
QByteArray lines(const QList<QByteArray> &records, const QByteArray &eol = "\n")
{
    return records.join(eol) + eol;
}

class IntelHexTest : public ::testing::Test
{
protected:
    // The name passed here is the one the expected file-error text quotes as 'x.hex'.
    FirmwareImageResult parse(const QByteArray &content) { return parseIntelHex(content, QStringLiteral("x.hex")); }

    // Holds the tool outputs and scratch files; each test fixture gets its own directory.
    QTemporaryDir dir;
};

TEST_F(IntelHexTest, objcopyImagesOfEverySizeReadBackAsTheBinaryAtTheirAddress)
{
    // Under one page; exactly 65,536 bytes (the upper address changes at the very end); more than
    // one 64 KiB segment; a length that is not a multiple of 256.
    for (const qsizetype size : {qsizetype(1000), qsizetype(65536), qsizetype(70000), qsizetype(5001)}) {
        SCOPED_TRACE(size);
        // Seeding with the size gives each size its own repeatable content.
        const QByteArray binary = randomBytes(size, static_cast<quint32>(size));
        QString hex;
        // An assertion inside the loop stops the whole test at the first size objcopy cannot
        // convert, since later sizes would fail the same way.
        ASSERT_TRUE(makeHexWithObjcopy(QDir(dir.path()), QStringLiteral("img%1").arg(size), binary, 0x08004000, &hex));
        const FirmwareImageResult result = readIntelHexFile(hex);
        ASSERT_TRUE(result.ok()) << result.warning.toStdString();
        EXPECT_EQ(result.image.baseAddress, 0x08004000u);
        EXPECT_EQ(result.image.data, binary);
    }
}

TEST_F(IntelHexTest, aGapBetweenRecordsIsFilledWithTheErasedValueAsSrecCatFillsIt)
{
    const QString a = dir.filePath(QStringLiteral("a.bin"));
    const QString b = dir.filePath(QStringLiteral("b.bin"));
    const QString hex = dir.filePath(QStringLiteral("joined.hex"));
    // a ends at 0x08000BB9, in the middle of a 32-byte record; b starts two pages further on.
    ASSERT_TRUE(writeFile(a, randomBytes(3001, 1)));
    ASSERT_TRUE(writeFile(b, randomBytes(1000, 2)));
    ASSERT_TRUE(runTool(QStringLiteral("srec_cat"),
                        {a, QStringLiteral("-binary"), QStringLiteral("-offset"), QStringLiteral("0x08000000"), b,
                         QStringLiteral("-binary"), QStringLiteral("-offset"), QStringLiteral("0x08001800"),
                         QStringLiteral("-o"), hex, QStringLiteral("-intel")})
                    .ok());
    // Reads the joined file back with srec_cat itself and fills the range [0x08000000, 0x08001BE8)
    // with 0xFF, shifted to offset 0. The result is the reference image the parser must reproduce
    // byte for byte.
    const ToolRun filled = runTool(QStringLiteral("srec_cat"),
                                   {hex, QStringLiteral("-intel"), QStringLiteral("-fill"), QStringLiteral("0xFF"),
                                    QStringLiteral("0x08000000"), QStringLiteral("0x08001BE8"),
                                    QStringLiteral("-offset"), QStringLiteral("-0x08000000"), QStringLiteral("-o"),
                                    QStringLiteral("-"), QStringLiteral("-binary")});
    ASSERT_TRUE(filled.ok()) << filled.err.toStdString();
    // b starts at 0x1800 and is 1000 (0x3E8) bytes long, so the filled image ends at 0x1BE8.
    ASSERT_EQ(filled.out.size(), 0x1BE8);

    const FirmwareImageResult result = readIntelHexFile(hex);
    ASSERT_TRUE(result.ok()) << result.warning.toStdString();
    EXPECT_EQ(result.image.baseAddress, 0x08000000u);
    // Matching srec_cat means the gap from 0xBB9 to 0x17FF, covering the end of a up to the start
    // of b, comes back as 0xFF.
    EXPECT_EQ(result.image.data, filled.out);
}

TEST_F(IntelHexTest, recordsArePlacedByTheLatestUpperAddressAndTheirOffset)
{
    const QByteArray a = randomBytes(16, 3);
    const QByteArray b = randomBytes(16, 4);
    // base is the expected lowest address; image is the expected bytes from there, with gaps as
    // 0xFF.
    struct Case
    {
        const char *name;
        QByteArray file;
        quint32 base;
        QByteArray image;
    };
    // Worked gaps for some cases. In "a new upper address…", a fills 0xF800–0xF80F, the gap
    // 0xF810–0xFFEF is 0x7E0 bytes, a fills 0xFFF0–0xFFFF, and b follows at 0x08010000 with no
    // gap. In the two "lower" cases, a ends at 0x…F810 or 0x…0810 and b starts at 0x…0000 or
    // 0x…1000 of the next span: 0x7F0 bytes of 0xFF in between.
    const Case cases[] = {
        {"upper address first, data from 0", lines({upper(0x0800), data(0, a), kEof}), 0x08000000, a},
        {"data at 0x4000 under 0x0800", lines({upper(0x0800), data(0x4000, a), kEof}), 0x08004000, a},
        {"no upper address record: 0x0800 is assumed", lines({data(0x1000, a), kEof}), 0x08001000, a},
        {"a new upper address continues the image where the last segment ended",
         lines({upper(0x0800), data(0xF800, a), data(0xFFF0, a), upper(0x0801), data(0x0000, b), kEof}), 0x0800F800,
         a + QByteArray(0xFFF0 - 0xF810, '\xFF') + a + b},
        {"a later record may fill an earlier gap",
         lines({data(0x0000, a), data(0x0020, b), data(0x0010, a), kEof}), 0x08000000, a + a + b},
        {"records after the end-of-file record still count", lines({data(0, a), kEof, data(0x10, b)}), 0x08000000,
         a + b},
        {"records in falling address order: the lowest address is the base",
         lines({data(0x0820, b), data(0x0810, a), data(0x0800, b), kEof}), 0x08000800, b + a + b},
        {"a lower segment after a higher one", lines({upper(0x0801), data(0, b), upper(0x0800), data(0xF800, a), kEof}),
         0x0800F800, a + QByteArray(0x7F0, '\xFF') + b},
        {"two concatenated files, the second one lower",
         lines({data(0x1000, b), kEof, data(0x0800, a), kEof}), 0x08000800, a + QByteArray(0x7F0, '\xFF') + b},
        {"blank lines and lines without a colon are skipped",
         lines({"", "# built for board rev C", data(0, a), "  ", data(0x10, b), kEof}), 0x08000000, a + b},
        {"lower-case digits", lines({data(0, a).toLower(), kEof}), 0x08000000, a},
        {"CR LF line ends", lines({data(0, a), data(0x10, b), kEof}, "\r\n"), 0x08000000, a + b},
        {"CR line ends", lines({data(0, a), data(0x10, b), kEof}, "\r"), 0x08000000, a + b},
        {"mixed line ends, no final one", data(0, a) + "\r\n" + data(0x10, b) + "\r" + kEof, 0x08000000, a + b},
        {"a byte-order mark", "\xEF\xBB\xBF" + lines({data(0, a), kEof}), 0x08000000, a},
        {"start address records are ignored", lines({data(0, a), ":0400000508000000EF", kEof}), 0x08000000, a},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareImageResult result = parse(c.file);
        ASSERT_TRUE(result.ok()) << result.warning.toStdString();
        EXPECT_EQ(result.image.baseAddress, c.base);
        // Comparing hex text makes a failure print readable digits instead of raw bytes.
        EXPECT_EQ(result.image.data.toHex(), c.image.toHex());
    }
}

TEST_F(IntelHexTest, badFilesFailWithTheirTextAndOnlyFileAndSizeFailuresAreShownToTheUser)
{
    const QByteArray a = randomBytes(16, 5);
    const QString fileError = QStringLiteral("Error trying to open the file 'x.hex'");
    // This record repeats offset 0 of the first one, so expecting the checksum text shows the
    // checksum is rejected before any overlap is considered.
    QByteArray wrongChecksum = data(0, a);
    // The last checksum digit is flipped between '0' and '1', so it always differs from the
    // correct one.
    wrongChecksum[wrongChecksum.size() - 1] = wrongChecksum.back() == '0' ? '1' : '0';
    QByteArray nonHex = data(0, a);
    // Index 12 lies inside the data field, which starts after the colon and eight header digits.
    nonHex[12] = 'G';
    struct Case
    {
        const char *name;
        QByteArray file;
        QString warning;
        bool tellUser;
    };
    // How some files are made: "shorter" drops the last data byte but keeps the checksum; "longer"
    // inserts a 00 byte at the start of the data. "Past the 32-bit space" puts a record at
    // 0xFFFFFFF8 that needs 16 bytes. 0x08200000 is the first byte after a 2 MiB flash from
    // 0x08000000. 0x081FFFF8 plus 16 bytes reaches 0x08200008. "0x0100 not on a page boundary"
    // reflects that 0x0800 offsets are accepted, as in the checkImage cases.
    const Case cases[] = {
        {"empty file", "", kBadDataLengthText, false},
        {"only an end-of-file record", lines({kEof}), kBadDataLengthText, false},
        {"not UTF-8", lines({data(0, a), "\xC3\x28", kEof}), fileError, true},
        {"a character that is not hexadecimal", lines({nonHex, kEof}), fileError, true},
        {"a line too short for its fields", lines({":0000000", kEof}), fileError, true},
        {"a line shorter than its byte count", lines({data(0, a).chopped(4) + data(0, a).right(2), kEof}), fileError,
         true},
        {"a line longer than its byte count", lines({data(0, a).insert(9, "00"), kEof}), fileError, true},
        {"trailing blanks on a record", lines({data(0, a) + " ", kEof}), fileError, true},
        {"an upper address record of one byte", lines({record(4, 0, "\x08"), data(0, a), kEof}), fileError, true},
        {"a record overlapping earlier data", lines({data(0, a), data(0x08, a), kEof}), fileError, true},
        {"a later record overlapping an earlier one from below", lines({data(0x20, a), data(0x18, a), kEof}),
         fileError, true},
        {"a record past the 32-bit address space", lines({upper(0xFFFF), data(0xFFF8, a), kEof}), fileError, true},
        {"one wrong checksum digit", lines({data(0, a), wrongChecksum, kEof}), kBadChecksumText, false},
        {"base below the flash", lines({upper(0x0700), data(0, a), kEof}), kBadBaseAddressText, false},
        {"base not on a page boundary", lines({data(0x0100, a), kEof}), kBadBaseAddressText, false},
        {"a last byte just past the end of a 2 MiB flash",
         lines({data(0, a), upper(0x0820), data(0x0000, "\x01"), kEof}), kOutsideFlashText, true},
        {"an image in RAM, far beyond the flash", lines({upper(0x2000), data(0, a), kEof}), kOutsideFlashText, true},
        {"an image at the flash end reaching past it", lines({upper(0x081F), data(0xFFF8, a), kEof}),
         kOutsideFlashText, true},
        {"more than 2 MiB from the first to the last byte, starting below the flash",
         lines({upper(0x0700), data(0, a), upper(0x0800), data(0, a), kEof}), kImageTooLargeText, true},
        {"cut short: no end-of-file record", lines({upper(0x0800), data(0, a), data(0x10, a)}), kNoEndOfFileText,
         true},
        {"cut in the middle of the last line", lines({data(0, a), data(0x10, a).left(20)}), fileError, true},
        {"an extended segment address record", lines({record(2, 0, QByteArray::fromHex("1000")), data(0, a), kEof}),
         kSegmentAddressText, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareImageResult result = parse(c.file);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.warning, c.warning);
        EXPECT_EQ(result.tellUser, c.tellUser);
    }
}

TEST_F(IntelHexTest, anImageOfExactlyTwoMebibytesIsTakenAndOneByteMoreIsNot)
{
    const QByteArray a = randomBytes(16, 6);
    // The last record ends exactly 2 MiB after the first byte.
    const FirmwareImageResult largest = parse(lines({data(0, a), upper(0x081F), data(0xFFF0, a), kEof}));
    ASSERT_TRUE(largest.ok()) << largest.warning.toStdString();
    ASSERT_EQ(largest.image.data.size(), 2 * 1024 * 1024);
    EXPECT_EQ(largest.image.data.first(16), a);
    EXPECT_EQ(largest.image.data.last(16), a);
    // Byte 16 is the first byte of the large gap between the two records, so it must be the fill
    // value.
    EXPECT_EQ(largest.image.data.at(16), '\xFF');

    // Offset 0xFFF1 moves the last byte to 0x08200000. That is reported as leaving the flash, not
    // as a too-large image, because the base is the flash start.
    const FirmwareImageResult tooLarge = parse(lines({data(0, a), upper(0x081F), data(0xFFF1, a), kEof}));
    EXPECT_EQ(tooLarge.warning, kOutsideFlashText);
}

TEST_F(IntelHexTest, aMissingFileIsAFileError)
{
    const QString path = dir.filePath(QStringLiteral("absent.hex"));
    const FirmwareImageResult result = readIntelHexFile(path);
    // Read from disk, the message quotes the full path given, unlike parse(), which quotes
    // 'x.hex'.
    EXPECT_EQ(result.warning, QStringLiteral("Error trying to open the file '") + path + QLatin1Char('\''));
    EXPECT_TRUE(result.tellUser);
}

TEST_F(IntelHexTest, checkImageRefusesWhatTheFlashCannotTake)
{
    struct Case
    {
        quint32 base;
        qsizetype size;
        QString warning;
    };
    // 0x081FF800 plus 2048 ends exactly at 0x08200000, while 2049 bytes go one past it. 0x07FFF800
    // is page-aligned but below the flash, and 0x08000400 is inside the flash but not aligned;
    // both give the base-address text. 2 MiB + 1 bytes from the flash start gives the size text
    // rather than the outside-flash text.
    const Case cases[] = {
        {0x08000000, 1, QString()},
        {0x08000800, 2048, QString()},
        {0x07FFF800, 2048, kBadBaseAddressText},
        {0x08000400, 2048, kBadBaseAddressText},
        {0x08000000, 0, kBadDataLengthText},
        {0x08000000, 2 * 1024 * 1024 + 1, kImageTooLargeText},
        {0x081FF800, 2048, QString()},
        {0x081FF800, 2049, kOutsideFlashText},
        {0x20000000, 16, kOutsideFlashText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        // An empty QString means the image is accepted. The base is also the trace label, so a
        // failing case shows its address.
        EXPECT_EQ(checkImage({QByteArray(c.size, '\x01'), c.base}), c.warning);
    }
}

} // namespace
