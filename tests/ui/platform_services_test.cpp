/*
 * Tests the static helpers of DesktopPlatformServices that turn a MailDraft into an xdg-email
 * argument list and a list of extensions into a file-dialog filter. No process or dialog is
 * started.
 */
#include "ui/shell/desktop_platform_services.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

TEST(DesktopPlatformServices, mailDraftBecomesOneArgumentPerValue)
{
    rv::MailDraft draft;
    draft.subject = QStringLiteral("datalog; rm -rf ~ $(reboot) \"quoted\"");
    draft.recipients = {QStringLiteral("support@example.com"), QStringLiteral("lab@example.com")};
    draft.cc = {QStringLiteral("cc@example.com")};
    draft.bcc = {QStringLiteral("bcc@example.com")};
    draft.body = QStringLiteral("two\nlines");
    draft.attachments = {QStringLiteral("/tmp/data log 1.csv"), QStringLiteral("/tmp/b.csv")};

    // The order is --utf8, then cc, bcc, subject, body and each attachment, with the recipients
    // last. Shell metacharacters in the subject stay inside a single list element, unquoted.
    EXPECT_EQ(rv::DesktopPlatformServices::xdgEmailArguments(draft),
              (QStringList{"--utf8", "--cc", "cc@example.com", "--bcc", "bcc@example.com",
                           "--subject", draft.subject, "--body", "two\nlines",
                           "--attach", "/tmp/data log 1.csv", "--attach", "/tmp/b.csv",
                           "support@example.com", "lab@example.com"}));

    // Relative attachment paths would be resolved by xdg-email against its own directory.
    rv::MailDraft relative;
    // Empty fields are left out entirely, so a draft with one attachment yields only --utf8 and
    // that attachment.
    relative.attachments = {QStringLiteral("a.csv")};
    EXPECT_EQ(rv::DesktopPlatformServices::xdgEmailArguments(relative),
              (QStringList{"--utf8", "--attach", QDir::current().absoluteFilePath("a.csv")}));
}

TEST(DesktopPlatformServices, fileFilterMatchesBothCases)
{
    // The label uses the upper-case extension and the pattern lists both cases. An empty list
    // gives a null string.
    EXPECT_EQ(rv::DesktopPlatformServices::fileDialogFilter({"hex"}), "HEX (*.hex *.HEX)");
    EXPECT_EQ(rv::DesktopPlatformServices::fileDialogFilter({}), QString());
}

} // namespace
