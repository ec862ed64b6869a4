#pragma once

#include "common/localizations.h"

#include <QString>

#include <cstdint>

namespace rv {

class Preferences;

// What the confirmation before a firmware update shows: the image as the updater will write it
// (read and checked the same way), or why the file cannot be written.
struct FirmwareFileSummary
{
    QString path;
    qint64 bytes = 0;
    std::uint32_t firstAddress = 0;
    std::uint32_t lastAddress = 0; // of the image's last byte
    QString problem;               // the reader's reason (English) when the file is refused

    bool ok() const { return problem.isEmpty(); }
};

// Reads and checks the Intel HEX file; nothing is sent anywhere.
FirmwareFileSummary summariseFirmwareFile(const QString &path);

// "Verify after writing": on unless the user turned it off, remembered between runs.
extern const char kFirmwareVerifyKey[];
bool verifyAfterWriting(const Preferences &prefs);
void setVerifyAfterWriting(Preferences &prefs, bool verify);

namespace firmware_text {

// "102400 bytes (100.0 KiB) at 0x08004000 – 0x0801BFFF".
QString fileSummary(const FirmwareFileSummary &summary, const UiContext &ui);
// "This file cannot be written: <reason>".
QString fileProblem(const FirmwareFileSummary &summary, const UiContext &ui);
QString confirmationTitle(const UiContext &ui);
QString verifyLabel(const UiContext &ui);
QString startLabel(const UiContext &ui);
QString cancelLabel(const UiContext &ui);

} // namespace firmware_text

} // namespace rv
