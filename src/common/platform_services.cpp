/*
 * Implements two platform-services back ends: a console one that prints shared paths to stderr,
 * refuses mail and picks no file, and a recording one that logs each request and answers with its
 * presets. Both deliver every completion through a zero-delay timer, so callbacks run only after
 * the call returns, once an event loop turns.
 */
#include "common/platform_services.h"

#include "common/documents.h"

#include <QTimer>

#include <cstdio>

namespace rv {

namespace {
// Completions come on a later turn of the event loop, as a real share sheet's would.
void later(std::function<void()> f)
{
    // Runs f once on a later pass of the event loop, never inside the caller.
    QTimer::singleShot(0, std::move(f));
}
} // namespace

QString ConsolePlatformServices::documentsPath() const
{
    return rv::documentsPath();
}

void ConsolePlatformServices::shareFiles(const QStringList &paths, const QString &text, Done done)
{
    for (const QString &p : paths)
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(text), qUtf8Printable(p));
    // Null callbacks are skipped.
    later([done] { if (done) done(true, QString()); });
}

void ConsolePlatformServices::composeMail(const MailDraft &, Done done)
{
    later([done] { if (done) done(false, QStringLiteral("no mail composer in the command-line tool")); });
}

void ConsolePlatformServices::pickFile(const QString &, const QStringList &, Picked picked)
{
    later([picked] { if (picked) picked(std::nullopt); });
}

QString RecordingPlatformServices::documentsPath() const
{
    return documents.isEmpty() ? rv::documentsPath() : documents;
}

void RecordingPlatformServices::shareFiles(const QStringList &paths, const QString &text, Done done)
{
    shares.push_back({paths, text});
    // Presets are copied now, so changing them after the call does not alter this answer.
    const bool ok = shareOk;
    const QString err = ok ? QString() : failure;
    later([done, ok, err] { if (done) done(ok, err); });
}

void RecordingPlatformServices::composeMail(const MailDraft &draft, Done done)
{
    mails.push_back(draft);
    const bool ok = mailOk;
    const QString err = ok ? QString() : failure;
    later([done, ok, err] { if (done) done(ok, err); });
}

void RecordingPlatformServices::pickFile(const QString &title, const QStringList &extensions, Picked picked)
{
    picks.push_back({title, extensions});
    const auto result = pickResult;
    later([picked, result] { if (picked) picked(result); });
}

} // namespace rv
