#pragma once

#include <QString>

#include <functional>

namespace rv {

// Where a firmware update stands, for a progress view: the step, how much of it is done and, while
// the image is written (or read back), the speed and the time left. The last report of an update
// carries one of the three end steps.
enum class FirmwareStep {
    CheckingFile,
    EnteringBootloader,
    Erasing,
    Writing,
    Verifying,
    Restarting,
    // The ends.
    Succeeded,
    Failed,
    WrittenNotRestarted, // the image is in flash, but the board stayed in its bootloader
};

struct FirmwareProgress
{
    FirmwareStep step = FirmwareStep::CheckingFile;
    double percent = 0;        // of the current step, 0 to 100
    qint64 bytesDone = 0;      // image bytes written (or read back) and acknowledged
    qint64 bytesTotal = 0;     // image bytes to write; 0 until the file is read
    double bytesPerSecond = 0; // while writing or reading back; 0 when not known yet
    double secondsLeft = -1;   // of the current step; < 0 when not known
    // On the end reports: why the update failed or stopped short (the refused file's reason, the
    // step that failed); empty on success.
    QString message;
};

using FirmwareProgressObserver = std::function<void(const FirmwareProgress &)>;

// What the update should do beyond the plain sequence.
struct FirmwareUpdateOptions
{
    // Read the written range back (Read Memory) and compare it before restarting the board.
    bool verify = false;
    // The board already waits in its bootloader (a failed update left it there): no motor link,
    // so no request to enter it; the sync goes straight out on the port or bridge.
    bool boardInBootloader = false;
    // The board was started in the chip's own ROM bootloader (its boot pin): no motor link, so
    // no request to enter a bootloader; over a serial port only, set to 8 data bits, even parity
    // and 1 stop bit at `romBaud` for the dialogue (and back to the link's 921600 8N1 after);
    // nothing may precede the sync byte, from which the chip measures the baud rate; Go starts
    // the image.
    bool romBootloader = false;
    int romBaud = 115200;
};

// The end texts the user sees.
inline const QString kNotRestartedText =
    QStringLiteral("image written but the board did not restart (power-cycle it)");
inline const QString kNotVerifiedText =
    QStringLiteral("not verified: the bootloader refuses to read the flash (read protection)");
inline const QString kVerifiedText = QStringLiteral("verified: the flash holds the image");
inline const QString kVerifyMismatchText = QStringLiteral("verification failed: the flash differs from the image");
// The mismatch and where it starts: "... at 0x08000123 (image 0x5A, flash 0xA5)".
inline QString verifyMismatchText(quint32 address, quint8 image, quint8 flash)
{
    auto hex = [](quint32 v, int digits) {
        return QStringLiteral("0x") + QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
    };
    return kVerifyMismatchText
           + QStringLiteral(" at %1 (image %2, flash %3)").arg(hex(address, 8), hex(image, 2), hex(flash, 2));
}
inline const QString kRomSerialOnlyText =
    QStringLiteral("the chip's ROM bootloader is reached over a serial port only: parity cannot cross the network bridge");
inline const QString kRomPortSettingsText = QStringLiteral("the serial port refuses the ROM bootloader's settings");

} // namespace rv
