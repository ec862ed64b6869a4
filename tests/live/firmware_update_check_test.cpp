// What the window decides before and after a firmware update, without widgets or a link: the
// confirmation's reading of the file, the remembered "Verify after writing", and the firmware
// version the board reports afterwards against before.
#include "live/firmware_after_update.h"
#include "live/firmware_update_check.h"

#include "common/preferences.h"
#include "support/hex_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace rv;

// A valid image yields a summary with its size and address range. A file that cannot be written
// yields an empty summary and a problem text instead, checked in both languages.
TEST(FirmwareConfirmation, showsTheImageAsItWillBeWrittenOrWhyNot)
{
    QTemporaryDir dir;
    QString hex;
    ASSERT_EQ(test::makeHexImage(dir.path(), 102400, &hex).size(), 102400);
    const FirmwareFileSummary good = summariseFirmwareFile(hex);
    ASSERT_TRUE(good.ok()) << good.problem.toStdString();
    EXPECT_EQ(good.bytes, 102400);
    EXPECT_EQ(good.firstAddress, 0x08004000u);
    // The last address is inclusive: 0x08004000 + 102400 − 1 = 0x0801CFFF. The same 102400 bytes
    // read as exactly 100.0 KiB (102400 / 1024) in the texts below.
    EXPECT_EQ(good.lastAddress, 0x08004000u + 102400 - 1);
    // UiContext(false) selects the English text and UiContext(true) the Chinese one. A good
    // summary leaves the problem text empty.
    EXPECT_EQ(firmware_text::fileSummary(good, UiContext(false)),
              QStringLiteral("102400 bytes (100.0 KiB) at 0x08004000 – 0x0801CFFF"));
    EXPECT_EQ(firmware_text::fileSummary(good, UiContext(true)),
              QStringLiteral("102400 字节 (100.0 KiB)，地址 0x08004000 – 0x0801CFFF"));
    EXPECT_TRUE(firmware_text::fileProblem(good, UiContext(false)).isEmpty());

    QString outside;
    // Built with 0x20000000 as the fourth argument. The summary refuses this image with a reason
    // beginning "The firmware data".
    ASSERT_FALSE(test::makeHexImage(dir.path(), 4096, &outside, 0x20000000).isEmpty());
    QFile noEnd(dir.filePath(QStringLiteral("no-end.hex")));
    ASSERT_TRUE(noEnd.open(QIODevice::WriteOnly));
    // Written by hand rather than through makeHexImage; its case below accepts any reason.
    noEnd.write(":0400000001020304F2\n");
    noEnd.close();
    struct Case
    {
        QString path;
        QString reasonStart;
    };
    // Each refused file must give an empty summary and a problem made of the fixed English prefix
    // followed by reasonStart. An empty reasonStart matches any reason.
    const Case refused[] = {
        {dir.filePath(QStringLiteral("missing.hex")), QStringLiteral("Error trying to open the file")},
        {outside, QStringLiteral("The firmware data")},
        {noEnd.fileName(), QString()},
    };
    for (const Case &c : refused) {
        const FirmwareFileSummary s = summariseFirmwareFile(c.path);
        EXPECT_FALSE(s.ok()) << c.path.toStdString();
        EXPECT_TRUE(firmware_text::fileSummary(s, UiContext(false)).isEmpty());
        const QString problem = firmware_text::fileProblem(s, UiContext(false));
        EXPECT_TRUE(problem.startsWith(QStringLiteral("This file cannot be written: ") + c.reasonStart))
            << problem.toStdString();
        // Only the Chinese prefix is checked, since the reasons themselves are compared in English
        // alone.
        EXPECT_TRUE(firmware_text::fileProblem(s, UiContext(true)).startsWith(QStringLiteral("此文件无法写入：")));
    }
}

// Verification is on by default. Each block ends its Preferences before the next one opens the
// same file, so a value read back shows what the earlier object left behind.
TEST(FirmwareConfirmation, verifyAfterWritingIsOnUntilTurnedOffAndRemembered)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        EXPECT_TRUE(verifyAfterWriting(prefs));
        setVerifyAfterWriting(prefs, false);
        EXPECT_FALSE(verifyAfterWriting(prefs));
    }
    {
        Preferences prefs(file); // the next start reads what was chosen
        EXPECT_FALSE(verifyAfterWriting(prefs));
        setVerifyAfterWriting(prefs, true);
    }
    Preferences prefs(file);
    EXPECT_TRUE(verifyAfterWriting(prefs));
}

// compareFirmwareVersions decides the outcome and versionLine the text. A board reporting the same
// version after an update must come out as a warning, not as a change.
TEST(FirmwareVersionAfterUpdate, theSameVersionIsAWarningNotASuccess)
{
    using V = FirmwareAfterUpdate::Version;
    struct Case
    {
        std::optional<QString> before;
        std::optional<QString> now;
        V outcome;
        QString english;
        QString chinese;
    };
    // No reading yet gives Waiting, and no earlier version gives NewOnly. "1.2 " against "1.2"
    // counts as Same, so a trailing space does not make a version look new.
    const Case cases[] = {
        {QStringLiteral("1.2"), std::nullopt, V::Waiting, QStringLiteral("Reading the board's firmware version…"),
         QStringLiteral("正在读取电路板的固件版本…")},
        {QStringLiteral("1.2"), QStringLiteral("1.3"), V::Changed, QStringLiteral("Firmware: 1.2 → 1.3"),
         QStringLiteral("固件：1.2 → 1.3")},
        {QStringLiteral("SIM-1.0"), QStringLiteral("SIM-1.0"), V::Same,
         QStringLiteral("The board still reports firmware SIM-1.0 — the old firmware may still be running"),
         QStringLiteral("电路板仍报告固件 SIM-1.0 —— 可能仍在运行旧固件")},
        {QStringLiteral("1.2 "), QStringLiteral("1.2"), V::Same,
         QStringLiteral("The board still reports firmware 1.2 — the old firmware may still be running"), {}},
        {std::nullopt, QStringLiteral("1.3"), V::NewOnly, QStringLiteral("Firmware: 1.3"), QStringLiteral("固件：1.3")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compareFirmwareVersions(c.before, c.now), c.outcome) << c.english.toStdString();
        EXPECT_EQ(firmware_text::versionLine(c.before, c.now, UiContext(false)), c.english);
        // An empty chinese entry skips the Chinese check for that case.
        if (!c.chinese.isEmpty()) {
            EXPECT_EQ(firmware_text::versionLine(c.before, c.now, UiContext(true)), c.chinese);
        }
    }
}
