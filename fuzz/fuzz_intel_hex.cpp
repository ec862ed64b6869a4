// Arbitrary file content through the Intel HEX reader.
//
// A failure must carry one of the reader's texts. An image that is accepted must be one the flash
// can take (checkImage agrees), and written out again as plain records — 16-byte data records
// under extended linear address records, erased stretches left out — it must read back as the
// same image: whatever the reader accepted, it placed consistently.
#include "fuzz_check.h"
#include "firmware/intel_hex.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using rv::fuzz::check;

QByteArray recordLine(int type, std::uint32_t offset, QByteArrayView data)
{
    QByteArray raw;
    raw.append(static_cast<char>(data.size()));
    raw.append(static_cast<char>((offset >> 8) & 0xFF));
    raw.append(static_cast<char>(offset & 0xFF));
    raw.append(static_cast<char>(type));
    raw.append(data.data(), data.size());
    unsigned sum = 0;
    for (char b : raw)
        sum += static_cast<std::uint8_t>(b);
    raw.append(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    return ':' + raw.toHex() + '\n';
}

// Records of erased flash (all 0xFF) other than the first and the last are left out: the reader
// fills gaps with 0xFF, so the image must still come back the same. The round trip then covers
// gap filling as well, and an image spread across the flash is not written out line by line.
QByteArray writeHex(const rv::FirmwareImage &image)
{
    QByteArray out;
    std::uint32_t upper = 0xFFFFFFFF;
    qsizetype i = 0;
    while (i < image.data.size()) {
        const std::uint32_t address = image.baseAddress + static_cast<std::uint32_t>(i);
        // A record stays inside its 64 KiB segment.
        const qsizetype room = 0x10000 - (address & 0xFFFF);
        const qsizetype length = std::min<qsizetype>({16, image.data.size() - i, room});
        const QByteArrayView bytes = QByteArrayView(image.data).sliced(i, length);
        const bool inside = i > 0 && i + length < image.data.size();
        i += length;
        if (inside && std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == '\xFF'; }))
            continue;
        if ((address >> 16) != upper) {
            upper = address >> 16;
            const char ela[2] = {static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)};
            out += recordLine(4, 0, QByteArrayView(ela, 2));
        }
        out += recordLine(0, address & 0xFFFF, bytes);
    }
    return out + ":00000001FF\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString path = QStringLiteral("fuzz.hex");
    const rv::FirmwareImageResult result = rv::parseIntelHex(content, path);
    if (!result.ok()) {
        const QString &w = result.warning;
        check(w == rv::hexFileErrorText(path) || w == rv::kBadChecksumText || w == rv::kBadBaseAddressText
                  || w == rv::kBadDataLengthText || w == rv::kImageTooLargeText || w == rv::kOutsideFlashText
                  || w == rv::kNoEndOfFileText || w == rv::kSegmentAddressText,
              "a failure carries one of the reader's texts");
        check(result.tellUser
                  == (w == rv::hexFileErrorText(path) || w == rv::kImageTooLargeText || w == rv::kOutsideFlashText
                      || w == rv::kNoEndOfFileText || w == rv::kSegmentAddressText),
              "only file, place and completeness failures are shown to the user");
        return 0;
    }
    const rv::FirmwareImage &image = result.image;
    check(rv::checkImage(image).isEmpty(), "an accepted image fits the flash");
    const rv::FirmwareImageResult again = rv::parseIntelHex(writeHex(image), path);
    check(again.ok(), "the image written out again is accepted");
    check(again.image.baseAddress == image.baseAddress, "the base address survives a round trip");
    check(again.image.data == image.data, "the data survive a round trip");
    return 0;
}
