#pragma once

#include <QLocale>
#include <QString>

namespace rv {

// The program's texts are written in Chinese; in English each one is replaced by its entry of the
// string table. A text without an entry becomes empty in English, so callers look up only the
// fixed part of a message and append numbers, names and error texts afterwards.
//
// Non-UI objects (protocol engine, transports, motor model) hold a copy of the instance they were
// given as their `uiContext`, only for this lookup.
class DwLocalizations
{
public:
    explicit DwLocalizations(bool isChinese = false) : m_isChinese(isChinese) {}

    // Chinese for any locale whose language is Chinese (zh-CN, zh-TW, ...), English otherwise.
    static DwLocalizations forLocale(const QLocale &locale);
    // From the system's locale (LANG / LC_ALL on Linux).
    static DwLocalizations fromSystem();
    // The languages the program has texts for: English and Chinese.
    static bool isSupported(const QLocale &locale);

    bool isChinese() const { return m_isChinese; }
    // A text written in both languages where it is used (texts that are not in the table).
    QString pick(const char *zh, const char *en) const
    {
        return m_isChinese ? QString::fromUtf8(zh) : QString::fromUtf8(en);
    }
    QString toLocal(const QString &text) const;
    // A reason the lower layers give in English ("read-only", "out of range for int32 (..)"), in
    // this language: in Chinese the table entry whose English text it is, or whose English text
    // starts it (the rest, a name or a figure, follows as given); unknown reasons stay as given.
    QString reason(const QString &english) const;

    // Number of table entries (for diagnostics and tests).
    static int tableSize();

private:
    bool m_isChinese;
};

using UiContext = DwLocalizations;

} // namespace rv
