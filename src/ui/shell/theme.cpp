#include "ui/shell/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>

namespace rv {

namespace {

int shiftChannel(int c, double d)
{
    // std::round rounds halves away from zero, which is what the swatch asks for.
    const double room = d < 0 ? c : 255 - c;
    return c + static_cast<int>(std::round(room * d));
}

const char *const kCjkFamily = "Noto Sans CJK SC";

} // namespace

MaterialSwatch createMaterialColor(const QColor &base)
{
    MaterialSwatch swatch;
    swatch.primary = base;
    QList<double> strengths{0.05};
    for (int i = 1; i < 10; ++i)
        strengths << 0.1 * i;
    for (double s : strengths) {
        const double d = 0.5 - s;
        const int key = static_cast<int>(std::round(s * 1000));
        swatch.shades.insert(key, QColor(shiftChannel(base.red(), d), shiftChannel(base.green(), d),
                                         shiftChannel(base.blue(), d), 255));
    }
    return swatch;
}

QList<QLocale> supportedLocales()
{
    return {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Chinese, QLocale::China)};
}

QLocale localeListener(const std::optional<QList<QLocale>> &preferred, const QList<QLocale> &supported)
{
    // Same shape as a toolkit's resolution callback, but our rule is fixed: any Chinese user
    // gets the simplified Chinese texts (there is only one Chinese table), everyone else English.
    Q_UNUSED(supported);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (!preferred || preferred->isEmpty())
        return english;
    if (preferred->first().language() == QLocale::Chinese)
        return QLocale(QLocale::Chinese, QLocale::China);
    return english;
}

std::optional<QList<QLocale>> systemPreferredLocales()
{
    const QStringList names = QLocale::system().uiLanguages();
    if (names.isEmpty())
        return std::nullopt;
    QList<QLocale> locales;
    for (const QString &name : names)
        locales << QLocale(name);
    return locales;
}

void applyTheme(QApplication &app)
{
    // Fusion draws the same on every desktop, so what we test offscreen is what users see.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    const MaterialSwatch swatch = createMaterialColor(kPrimaryBase);
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Highlight, swatch.primary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, swatch.primary);
    palette.setColor(QPalette::LinkVisited, swatch.shade(700));
    app.setPalette(palette);
}

QStringList uiFontFamilies(bool chinese)
{
    const QString base = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QString cjk = QString::fromLatin1(kCjkFamily);
    if (!QFontDatabase::hasFamily(cjk))
        return {base};
    return chinese ? QStringList{cjk, base} : QStringList{base, cjk};
}

} // namespace rv
