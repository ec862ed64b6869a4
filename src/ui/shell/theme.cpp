/*
 * Builds the application's look from one product blue. A Material-style swatch is derived from it,
 * the Fusion style's palette takes its highlight and link colours, a separate dark palette covers
 * dialogs and menus, and the UI locale and font families are chosen. applyTheme and darkPalette
 * each build their own swatch from kPrimaryBase.
 */
#include "ui/shell/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

#include <cmath>

namespace rv {

namespace {

// Moves channel c by fraction d of the room it has left, towards 255 for positive d and towards 0
// for negative d. Example: c = 47 and d = 0.45 give room 208, and 93.6 rounds to 94, so the result
// is 141. With d = -0.4 the room is 47, and -18.8 rounds to -19, so the result is 28. Because |d|
// is at most 0.45, the result stays within 0..255.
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
    // The ten strengths are 0.05, 0.1 … 0.9, which give keys 50 … 900. Strength 0.5 gives d = 0,
    // so shade 500 equals the base. The products of 0.1 are not exact in floating point, so the
    // key is rounded rather than truncated.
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
    // Only the first preference is looked at: English first with Chinese second still gives
    // English. Any Chinese script or region maps to zh-CN.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (!preferred || preferred->isEmpty())
        return english;
    if (preferred->first().language() == QLocale::Chinese)
        return QLocale(QLocale::Chinese, QLocale::China);
    return english;
}

std::optional<QList<QLocale>> systemPreferredLocales()
{
    // The system's order is kept, so the first locale is the user's top choice.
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
    // Starting from the style's standard palette keeps every role not set here as the style gives
    // it.
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Highlight, swatch.primary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, swatch.primary);
    palette.setColor(QPalette::LinkVisited, swatch.shade(700));
    app.setPalette(palette);
    // After the style: a change of style resets the per-class palettes. Class palettes reach
    // every subclass, and a dialog's children inherit its palette, so this covers all of them.
    const QPalette dark = darkPalette();
    QApplication::setPalette(dark, "QDialog");
    QApplication::setPalette(dark, "QMenu");
}

QPalette darkPalette()
{
    const QColor window = QColor::fromRgb(0x23, 0x26, 0x2E);
    const QColor base = QColor::fromRgb(0x16, 0x19, 0x1E);
    const QColor button = QColor::fromRgb(0x2F, 0x33, 0x3D);
    const QColor text = QColor::fromRgb(0xE8, 0xEA, 0xED);
    const QColor muted = QColor::fromRgb(0x7A, 0x7F, 0x8A);
    const MaterialSwatch swatch = createMaterialColor(kPrimaryBase);

    // This constructor derives all roles from the button and window colours. The lines below then
    // set most of them explicitly.
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window.lighter(115));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, button.lighter(150));
    p.setColor(QPalette::Midlight, button.lighter(125));
    p.setColor(QPalette::Mid, button.darker(120));
    p.setColor(QPalette::Dark, button.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, swatch.primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, swatch.shade(300));
    p.setColor(QPalette::LinkVisited, swatch.shade(200));
    // Disabled text in all three text roles turns muted grey. A disabled button takes the window
    // colour and a disabled highlight the button colour, so neither stands out.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, button);
    return p;
}

void applyIconButtonLook(QToolButton *button)
{
    // The style sheet replaces the style's panel entirely. The menu-indicator rule hides the arrow
    // on buttons that carry a menu.
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 4px;"
                                         " padding: 0px; }"
                                         "QToolButton:hover { background: rgba(255, 255, 255, 36); }"
                                         "QToolButton:pressed { background: rgba(255, 255, 255, 64); }"
                                         "QToolButton::menu-indicator { image: none; }"));
}

QStringList uiFontFamilies(bool chinese)
{
    const QString base = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QString cjk = QString::fromLatin1(kCjkFamily);
    // Without the CJK family installed, the list holds only the system face, for either language.
    if (!QFontDatabase::hasFamily(cjk))
        return {base};
    return chinese ? QStringList{cjk, base} : QStringList{base, cjk};
}

} // namespace rv
