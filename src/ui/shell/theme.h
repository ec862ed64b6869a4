#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QMap>

#include <optional>

class QApplication;
class QPalette;
class QToolButton;

namespace rv {

// The product blue every highlight, switch and selection uses.
inline const QColor kPrimaryBase = QColor::fromRgba(0xFF2F90FF);

// A primary colour with its ten Material-style shades, keyed 50, 100, 200 ... 900.
struct MaterialSwatch
{
    QColor primary;
    QMap<int, QColor> shades;

    QColor shade(int key) const { return shades.value(key); }
};

// Shades lighter than 500 move each channel towards white, darker ones towards black, by
// (0.5 - strength) of the way, rounded half away from zero; 500 is the base colour itself.
MaterialSwatch createMaterialColor(const QColor &base);

// The two UI languages we have texts for.
QList<QLocale> supportedLocales();

// Picks the UI locale from the user's preferred locales: Chinese (zh-CN) when the first
// preference is any Chinese, otherwise English (en-US), also when there is no preference at
// all. `supported` is the list above; the answer is always one of its two entries.
QLocale localeListener(const std::optional<QList<QLocale>> &preferred, const QList<QLocale> &supported);

// The user's preferred locales as the system reports them (LANGUAGE, LC_ALL, LC_MESSAGES, LANG
// on Linux), or nothing when it reports none.
std::optional<QList<QLocale>> systemPreferredLocales();

// Fusion style with the primary swatch as the palette's highlight and link colours. Every
// dialog (message boxes, the non-native file dialog, input dialogs, our own) and every menu takes
// the dark palette below, so none of them flashes white over the dark window.
void applyTheme(QApplication &app);

// The window's dark look for dialogs and menus: light text on the home page's dark greys, the
// product blue for selections.
QPalette darkPalette();

// A borderless tool button showing only its (light) icon: hover and press tint the background
// lightly instead of drawing the style's light panel, which would swallow a white icon.
void applyIconButtonLook(QToolButton *button);

// Font families for UI text: the Noto CJK face when installed (without it Chinese shows as
// boxes on a bare Linux box), in front of the default face for Chinese, behind it for English.
QStringList uiFontFamilies(bool chinese);

} // namespace rv
