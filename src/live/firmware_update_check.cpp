/*
 * Builds what the confirmation before a firmware update shows. summariseFirmwareFile reads the
 * Intel HEX file with the same reader the updater uses, and keeps either the image's size and
 * address range or the reader's reason. The firmware_text functions turn that summary into the
 * dialog's lines in the UI's language. The verify choice is stored in the preferences under
 * kFirmwareVerifyKey.
 */
#include "live/firmware_update_check.h"

#include "common/preferences.h"
#include "firmware/intel_hex.h"

namespace rv {

const char kFirmwareVerifyKey[] = "firmwareVerify";

FirmwareFileSummary summariseFirmwareFile(const QString &path)
{
    FirmwareFileSummary summary;
    summary.path = path;
    const FirmwareImageResult read = readIntelHexFile(path);
    // A refused file keeps bytes and both addresses at zero; only path and problem are set, and a
    // non-empty problem is what makes ok() false.
    if (!read.ok()) {
        summary.problem = read.warning;
        return summary;
    }
    summary.bytes = read.image.data.size();
    summary.firstAddress = read.image.baseAddress;
    // The last address is inclusive: base 0x08004000 with 102400 (0x19000) bytes gives 0x0801BFFF.
    summary.lastAddress = read.image.baseAddress + static_cast<std::uint32_t>(read.image.data.size()) - 1;
    return summary;
}

bool verifyAfterWriting(const Preferences &prefs)
{
    // Reading back costs about as long as writing, but an image that is not what the file holds
    // is worse than a slow update: on until the user says otherwise.
    return prefs.getBool(QString::fromLatin1(kFirmwareVerifyKey)).value_or(true);
}

void setVerifyAfterWriting(Preferences &prefs, bool verify)
{
    prefs.setBool(QString::fromLatin1(kFirmwareVerifyKey), verify);
}

namespace firmware_text {

namespace {

QString address(std::uint32_t a)
{
    // Padded to eight upper-case hex digits after a lower-case 0x, so 0x8004000 becomes
    // 0x08004000.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(a, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString fileSummary(const FirmwareFileSummary &summary, const UiContext &ui)
{
    if (!summary.ok())
        return {};
    // One decimal place: 102400 bytes give 100.0 KiB.
    const QString kib = QString::number(static_cast<double>(summary.bytes) / 1024.0, 'f', 1);
    return ui.pick("%1 字节 (%2 KiB)，地址 %3 – %4", "%1 bytes (%2 KiB) at %3 – %4")
        .arg(summary.bytes)
        .arg(kib, address(summary.firstAddress), address(summary.lastAddress));
}

QString fileProblem(const FirmwareFileSummary &summary, const UiContext &ui)
{
    if (summary.ok())
        return {};
    return ui.pick("此文件无法写入：", "This file cannot be written: ") + ui.reason(summary.problem);
}

QString confirmationTitle(const UiContext &ui)
{
    return ui.pick("写入此固件？", "Write this firmware?");
}

QString verifyLabel(const UiContext &ui)
{
    return ui.pick("写入后校验", "Verify after writing");
}

QString startLabel(const UiContext &ui)
{
    return ui.pick("开始升级", "Start update");
}

QString cancelLabel(const UiContext &ui)
{
    return ui.pick("取消", "Cancel");
}

} // namespace firmware_text

} // namespace rv
