#pragma once

#include "common/localizations.h"

#include <QLocale>

class QApplication;

namespace rv {

struct UiSetup
{
    QLocale locale;  // en-US or zh-CN
    UiContext ui;    // the localisation every window and non-UI object is handed
};

// Everything the root prepares before it builds a widget, in this order: the screen measures,
// the UI language from the system's preferred locales, the toolkit's own translations of its
// standard texts, the fonts and the theme.
UiSetup setupApplication(QApplication &app);

} // namespace rv
