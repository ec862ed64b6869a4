#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace rv {

// The driver's flash as the updater sees it: where it starts, how it is erased and how much of
// it an image may cover.
namespace flash {
constexpr std::uint32_t kStart = 0x08000000;
constexpr std::uint32_t kPageSize = 2048;
// No driver board we serve has more flash than this; a file reaching further is a wrong file,
// and refusing it early also bounds the memory a hostile file can make us fill with 0xFF.
constexpr qsizetype kMaxImageBytes = 2 * 1024 * 1024;
} // namespace flash

// A firmware image: one contiguous run of bytes and the flash address of its first byte.
struct FirmwareImage
{
    QByteArray data;
    std::uint32_t baseAddress = flash::kStart;
};

// The result of reading or checking an image. On failure `warning` is the debug-log line and
// `tellUser` says whether the same text also goes to the update's message callback.
struct FirmwareImageResult
{
    FirmwareImage image;
    QString warning;
    bool tellUser = false;

    bool ok() const { return warning.isEmpty(); }
};

// Reads an Intel HEX file into an image. Data records are placed at their addresses (the
// offset plus the upper address of the latest extended linear address record, 0x0800 before
// the first one), in whatever order the file lists them; the image starts at the lowest address
// and gaps are filled with 0xFF, the erased value, so what we write is what an erased flash plus
// the file would hold. An end-of-file record is required, but records after it are read too
// (concatenated files have one per part). Start address records are ignored. The image is then
// checked as checkImage() does.
//
// Failures: the file cannot be read, is not UTF-8, has a line too short (or too long) for its
// byte count, a pair that is not hexadecimal, an extended address record that is not two bytes,
// a data record overlapping another -> "Error trying to open the file '<path>'"; a wrong record
// checksum -> "bad checksum in the firmware file" (the only one the user is not told); no
// end-of-file record -> kNoEndOfFileText; an extended segment address record (type 02) ->
// kSegmentAddressText; data beyond the end of the flash (0x08000000 + 2 MiB) ->
// kOutsideFlashText; more than 2 MiB from the first to the last byte -> kImageTooLargeText.
FirmwareImageResult readIntelHexFile(const QString &path);
// The same for file content already in memory; `path` only names the file in the texts.
FirmwareImageResult parseIntelHex(QByteArrayView content, const QString &path);

// Whether the flash can take the image: base page-aligned and not below the flash start, at
// least one page of data, at most 2 MiB, and no byte past the flash end. Returns the warning
// text, or "" when it can.
QString checkImage(const FirmwareImage &image);

// The fixed texts.
QString hexFileErrorText(const QString &path);
extern const QString kBadChecksumText;
extern const QString kBadBaseAddressText;
extern const QString kBadDataLengthText;
extern const QString kImageTooLargeText;
extern const QString kOutsideFlashText;
extern const QString kNoEndOfFileText;
extern const QString kSegmentAddressText;

} // namespace rv
