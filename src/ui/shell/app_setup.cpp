#include "ui/shell/app_setup.h"

#include "ui/shell/size_fit.h"
#include "ui/shell/theme.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

namespace rv {

UiSetup setupApplication(QApplication &app)
{
    SizeFit::initialize();

    UiSetup setup;
    setup.locale = localeListener(systemPreferredLocales(), supportedLocales());
    setup.ui = DwLocalizations::forLocale(setup.locale);
    QLocale::setDefault(setup.locale);

    // Standard dialog buttons and the file dialog speak the UI language too. Missing
    // translation files only leave those texts in English.
    auto *qtTexts = new QTranslator(&app);
    if (qtTexts->load(setup.locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);

    QFont font = QApplication::font();
    font.setFamilies(uiFontFamilies(setup.ui.isChinese()));
    QApplication::setFont(font);

    applyTheme(app);
    return setup;
}

} // namespace rv
