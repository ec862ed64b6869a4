/*
 * Answers the program's platform requests on a desktop. Sharing opens each distinct folder that
 * holds the given files, mail is handed to xdg-email as a detached process with an argument list
 * built from the draft, and picking a file runs the toolkit's modal open dialog, starting in the
 * documents folder. Every request reports back through its callback from a zero-delay timer, so
 * the answer arrives after the request method has returned, and a null callback is skipped.
 */
#include "ui/shell/desktop_platform_services.h"

#include "common/documents.h"
#include "logging/debuglogger.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace rv {

QString DesktopPlatformServices::documentsPath() const
{
    return rv::documentsPath();
}

void DesktopPlatformServices::shareFiles(const QStringList &paths, const QString &text, Done done)
{
    // Folders are gathered without duplicates, so three files in one folder open that folder once.
    QStringList folders;
    for (const QString &p : paths) {
        const QString folder = QFileInfo(p).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    // An empty path list counts as failure. The open call comes before the && so that every folder
    // is still tried after one has failed, while ok stays true only if all of them opened.
    bool ok = !folders.isEmpty();
    for (const QString &folder : folders)
        ok = QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && ok;
    DebugLogger::i(text + QStringLiteral(" ") + paths.join(QStringLiteral(", ")));
    const QString error = ok ? QString() : QStringLiteral("no file manager could open ") + folders.join(QStringLiteral(", "));
    QTimer::singleShot(0, [done, ok, error] { if (done) done(ok, error); });
}

QStringList DesktopPlatformServices::xdgEmailArguments(const MailDraft &draft)
{
    QStringList args{QStringLiteral("--utf8")};
    for (const QString &cc : draft.cc)
        args << QStringLiteral("--cc") << cc;
    for (const QString &bcc : draft.bcc)
        args << QStringLiteral("--bcc") << bcc;
    if (!draft.subject.isEmpty())
        args << QStringLiteral("--subject") << draft.subject;
    if (!draft.body.isEmpty())
        args << QStringLiteral("--body") << draft.body;
    for (const QString &file : draft.attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    // The recipients come last, after every option.
    args << draft.recipients;
    return args;
}

void DesktopPlatformServices::composeMail(const MailDraft &draft, Done done)
{
    const bool ok = QProcess::startDetached(QStringLiteral("xdg-email"), xdgEmailArguments(draft));
    const QString error = ok ? QString() : QStringLiteral("xdg-email could not be started");
    QTimer::singleShot(0, [done, ok, error] { if (done) done(ok, error); });
}

QString DesktopPlatformServices::fileDialogFilter(const QStringList &extensions)
{
    // With no extensions the filter is empty, and the dialog shows every file.
    if (extensions.isEmpty())
        return QString();
    // Firmware files come from Windows tools as often as not, so upper-case names match too.
    QStringList names;
    QStringList patterns;
    for (const QString &ext : extensions) {
        names << ext.toUpper();
        // Example: {"hex"} gives "HEX (*.hex *.HEX)".
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    }
    return names.join(QLatin1Char(' ')) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}

void DesktopPlatformServices::pickFile(const QString &title, const QStringList &extensions, Picked picked)
{
    // A cancelled dialog returns an empty path, which becomes nullopt below.
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), title,
                                                      documentsPath(), fileDialogFilter(extensions));
    // Answer on a later turn, like the other services, so callers never re-enter themselves.
    const std::optional<QString> result = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    QTimer::singleShot(0, [picked, result] { if (picked) picked(result); });
}

} // namespace rv
