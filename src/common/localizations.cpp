#include "common/localizations.h"

#include "common/localization_table.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <utility>
#include <vector>

namespace rv {

namespace {

const QHash<QString, QString> &englishByChinese()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        m.reserve(static_cast<qsizetype>(kLocalizedTextCount));
        for (const auto &entry : localizedTexts())
            m.insert(QString::fromUtf8(entry.zh), QString::fromUtf8(entry.en));
        return m;
    }();
    return map;
}

} // namespace

DwLocalizations DwLocalizations::forLocale(const QLocale &locale)
{
    return DwLocalizations(locale.language() == QLocale::Chinese);
}

DwLocalizations DwLocalizations::fromSystem()
{
    // The first preferred UI language decides, as in the window's locale resolution, so the
    // command-line tool and the window always agree.
    const QStringList languages = QLocale::system().uiLanguages();
    return forLocale(languages.isEmpty() ? QLocale::system() : QLocale(languages.first()));
}

bool DwLocalizations::isSupported(const QLocale &locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::Chinese;
}

QString DwLocalizations::toLocal(const QString &text) const
{
    if (m_isChinese)
        return text;
    return englishByChinese().value(text);
}

QString DwLocalizations::reason(const QString &english) const
{
    if (!m_isChinese || english.isEmpty())
        return english;
    static const QHash<QString, QString> chineseByEnglish = [] {
        QHash<QString, QString> m;
        for (const auto &entry : localizedTexts()) {
            const QString en = QString::fromUtf8(entry.en);
            if (!m.contains(en))
                m.insert(en, QString::fromUtf8(entry.zh));
        }
        return m;
    }();
    if (const auto it = chineseByEnglish.constFind(english); it != chineseByEnglish.constEnd())
        return *it;
    // A reason with figures inside: an entry written with %1, %2, ... (in that order in the
    // English text) stands for any figures there, and the Chinese text gets them where it has
    // its own %1, %2, ...
    static const std::vector<std::pair<QRegularExpression, QString>> withFigures = [] {
        std::vector<std::pair<QRegularExpression, QString>> patterns;
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        for (const auto &entry : localizedTexts()) {
            const QString en = QString::fromUtf8(entry.en);
            if (!en.contains(placeholder))
                continue;
            QStringList pieces;
            for (const QString &piece : en.split(placeholder))
                pieces << QRegularExpression::escape(piece);
            const QString re = pieces.join(QStringLiteral("(.+?)"));
            patterns.emplace_back(QRegularExpression(QLatin1Char('^') + re + QLatin1Char('$')), QString::fromUtf8(entry.zh));
        }
        return patterns;
    }();
    for (const auto &[pattern, zh] : withFigures) {
        const QRegularExpressionMatch m = pattern.match(english);
        if (!m.hasMatch())
            continue;
        QString out = zh;
        for (int i = m.lastCapturedIndex(); i >= 1; --i)
            out.replace(QLatin1Char('%') + QString::number(i), m.captured(i));
        return out;
    }
    // The longest known head that ends where a word does: "out of range for" + " int32 (..)".
    for (qsizetype end = english.size() - 1; end > 0; --end) {
        const QChar next = english.at(end);
        if (next != QLatin1Char(' ') && next != QLatin1Char('(') && next != QLatin1Char(':'))
            continue;
        const QString head = english.left(end).trimmed();
        if (head.size() < 8)
            break; // "No", "OK": too short to stand for a reason
        if (const auto it = chineseByEnglish.constFind(head); it != chineseByEnglish.constEnd())
            return *it + english.mid(head.size());
    }
    return english;
}

int DwLocalizations::tableSize()
{
    return static_cast<int>(englishByChinese().size());
}

} // namespace rv
