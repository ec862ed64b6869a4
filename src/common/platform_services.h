#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace rv {

struct MailDraft
{
    QString subject;
    QStringList recipients;
    QStringList cc;
    QStringList bcc;
    QString body;
    QStringList attachments;
};

// What the program asks of the desktop: offer files to the user (a "share sheet"), compose a
// mail, pick one file, and where the documents folder is. Completions may arrive on a later turn
// of the event loop; implementations never build a shell command line from these arguments.
class PlatformServices
{
public:
    using Done = std::function<void(bool ok, const QString &error)>;
    using Picked = std::function<void(std::optional<QString> path)>;

    virtual ~PlatformServices() = default;

    virtual QString documentsPath() const = 0;
    virtual void shareFiles(const QStringList &paths, const QString &text, Done done) = 0;
    virtual void composeMail(const MailDraft &draft, Done done) = 0;
    // `extensions` without dots ("hex"); an empty list allows any file.
    virtual void pickFile(const QString &title, const QStringList &extensions, Picked picked) = 0;
};

// Headless implementation (command-line tool): sharing means telling the user where the files
// are, on stderr; there is no mail composer and no picker.
class ConsolePlatformServices : public PlatformServices
{
public:
    QString documentsPath() const override;
    void shareFiles(const QStringList &paths, const QString &text, Done done) override;
    void composeMail(const MailDraft &draft, Done done) override;
    void pickFile(const QString &title, const QStringList &extensions, Picked picked) override;
};

// Records every request and answers with preset results, for tests.
class RecordingPlatformServices : public PlatformServices
{
public:
    struct Share
    {
        QStringList paths;
        QString text;
    };
    struct Pick
    {
        QString title;
        QStringList extensions;
    };

    QString documentsPath() const override;
    void shareFiles(const QStringList &paths, const QString &text, Done done) override;
    void composeMail(const MailDraft &draft, Done done) override;
    void pickFile(const QString &title, const QStringList &extensions, Picked picked) override;

    std::vector<Share> shares;
    std::vector<MailDraft> mails;
    std::vector<Pick> picks;

    // Presets for the answers.
    bool shareOk = true;
    bool mailOk = true;
    QString failure = QStringLiteral("refused");
    std::optional<QString> pickResult;
    // Where documentsPath() points; the redirected documents folder when empty.
    QString documents;
};

} // namespace rv
