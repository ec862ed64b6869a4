#pragma once

#include "common/platform_services.h"

namespace rv {

// The desktop's answers to the program's requests: "share" opens the folder holding the files
// in the file manager (a desktop has no share sheet), mail goes to the user's mail program
// through xdg-email, and files are picked with the toolkit's file dialog.
class DesktopPlatformServices : public PlatformServices
{
public:
    QString documentsPath() const override;
    void shareFiles(const QStringList &paths, const QString &text, Done done) override;
    void composeMail(const MailDraft &draft, Done done) override;
    void pickFile(const QString &title, const QStringList &extensions, Picked picked) override;

    // xdg-email's argument list for a draft: one list entry per argument, never a command line,
    // so subjects and file names with spaces or shell characters pass through untouched.
    static QStringList xdgEmailArguments(const MailDraft &draft);
    // The file dialog's name filter for extensions given without dots ("hex").
    static QString fileDialogFilter(const QStringList &extensions);
};

} // namespace rv
