#include "common/localizations.h"

#include "common/localization_table.h"

#include <QHash>
#include <QStringList>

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

int DwLocalizations::tableSize()
{
    return static_cast<int>(englishByChinese().size());
}

} // namespace rv
