// The dark look beyond the pages: every kind of dialog and the menus take the dark palette from
// the theme, and icon-only buttons keep their light icon visible while the mouse is over them.
#include "ui/instruments/gauge_dialogs.h"
#include "ui/instruments/timelinechart.h"
#include "ui/log/log_output_page.h"
#include "ui/params/confirm_dialog.h"
#include "ui/shell/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <memory>

namespace rv::test {
namespace {

class DarkLook : public ::testing::Test
{
protected:
    // Runs applyTheme on the application once, before the suite's first test, so every test here
    // only inspects what the themed widgets report and paint.
    static void SetUpTestSuite() { applyTheme(*qApp); }
};

// Both checks use QColor::lightness (0 to 255): below 80 counts as dark and above 180 as light, so
// a mid grey such as lightness 128 fails both checks.
bool dark(const QColor &c) { return c.lightness() < 80; }
bool light(const QColor &c) { return c.lightness() > 180; }

TEST_F(DarkLook, everyKindOfDialogAndItsChildrenAreDark)
{
    using Make = std::function<QDialog *()>;
    // Each entry pairs a name for SCOPED_TRACE with a factory, so every dialog is built fresh and
    // a failure says which kind broke; the file dialog is kept non-native so Qt builds its own
    // widget tree that findChildren and grab can see.
    const std::pair<const char *, Make> dialogs[] = {
        {"message box", [] { return new QMessageBox(QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text"),
                                                    QMessageBox::Yes | QMessageBox::No); }},
        {"file dialog", [] {
             auto *d = new QFileDialog;
             d->setOption(QFileDialog::DontUseNativeDialog);
             return d;
         }},
        {"input dialog", [] { return new QInputDialog; }},
        {"confirm dialog", [] { return new ConfirmDialog(QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("OK"),
                                                         QStringLiteral("Cancel"), std::nullopt, nullptr); }},
        {"gauge value dialog", [] { return new GaugeValueDialog(UiContext(false), QStringLiteral("速度"), [](double) {}); }},
    };
    for (const auto &[name, make] : dialogs) {
        SCOPED_TRACE(name);
        // The unique_ptr owns the dialog, and WA_DeleteOnClose is cleared so that closing it
        // cannot delete the dialog while the pointer still holds it.
        std::unique_ptr<QDialog> d(make());
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        d->resize(400, 300);
        d->show(); // some build their buttons only now
        EXPECT_TRUE(dark(d->palette().color(QPalette::Window)));
        EXPECT_TRUE(light(d->palette().color(QPalette::WindowText)));
        const QList<QPushButton *> buttons = d->findChildren<QPushButton *>();
        // An ASSERT here ends the whole test, since a dialog with no push buttons would make the
        // loop below pass without checking anything.
        ASSERT_FALSE(buttons.isEmpty());
        for (QPushButton *b : buttons) {
            // The Active colour group is checked, and the button's text goes into the failure
            // message to tell the buttons apart.
            EXPECT_TRUE(dark(b->palette().color(QPalette::Active, QPalette::Button))) << b->text().toStdString();
            EXPECT_TRUE(light(b->palette().color(QPalette::Active, QPalette::ButtonText))) << b->text().toStdString();
        }
        // What it paints: the corner of the dialog is dark.
        const QImage image = d->grab().toImage();
        // Pixel (3,3) lies just inside the corner, so this checks the painted background and not
        // only the palette; on failure the colour's name is printed.
        EXPECT_TRUE(dark(image.pixelColor(3, 3))) << image.pixelColor(3, 3).name().toStdString();
        d->hide();
    }
}

// The brightest pixel of an image against the darkest: an icon drawn on its background.
int contrast(const QImage &image)
{
    // lo starts at the top of the range and hi at the bottom, so the first pixel sets both; an
    // empty image returns 0 - 255 = -255, which fails any "greater than" check.
    int lo = 255;
    int hi = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int l = image.pixelColor(x, y).lightness();
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    // For example, an icon pixel at lightness 230 on a background at 40 gives a contrast of 190.
    return hi - lo;
}

TEST_F(DarkLook, theLogLevelMenuIsDarkWithItsIconsVisible)
{
    LogOutputPage page{UiContext(false)};
    page.resize(400, 600);
    page.show();
    // The menu is reached through the tool button found by its object name; a missing button or
    // menu stops the test.
    auto *level = page.findChild<QToolButton *>(QStringLiteral("logLevelButton"));
    ASSERT_NE(level, nullptr);
    QMenu *menu = level->menu();
    ASSERT_NE(menu, nullptr);
    // Polishing applies the style and palette before the menu has ever been shown, which is when
    // the palette below is read.
    menu->ensurePolished();
    EXPECT_TRUE(dark(menu->palette().color(QPalette::Window)));
    EXPECT_TRUE(light(menu->palette().color(QPalette::WindowText)));
    // The menu is sized to its actions so that grab() has real pixels and actionGeometry has real
    // rectangles.
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    // The Info entry's icon (white at 70 %) on the menu's background.
    const QRect info = menu->actionGeometry(menu->actions().at(2));
    const QImage row = image.copy(info);
    // A pixel three in from the row's right end at mid height is background, away from the icon
    // and the text.
    EXPECT_TRUE(dark(row.pixelColor(row.width() - 3, row.height() / 2)));
    // A square as tall as the row plus 8 pixels taken from its left end holds the icon, and a
    // contrast over 100 means the icon stands out from the background.
    EXPECT_GT(contrast(row.copy(0, 0, row.height() + 8, row.height())), 100);
}

TEST_F(DarkLook, iconButtonsKeepTheirIconVisibleUnderTheMouse)
{
    TimeLineChart chart{UiContext(false)};
    chart.resize(540, 208);
    chart.show();
    LogOutputPage page{UiContext(false)};
    page.resize(400, 600);
    page.show();
    const std::pair<const char *, QToolButton *> buttons[] = {
        {"chart pause", chart.pauseButton()},
        {"chart export", chart.exportButton()},
        {"log level", page.findChild<QToolButton *>(QStringLiteral("logLevelButton"))},
    };
    for (const auto &[name, button] : buttons) {
        SCOPED_TRACE(name);
        ASSERT_NE(button, nullptr);
        // Setting WA_UnderMouse by hand makes the button paint its hover state without moving a
        // real pointer; the attribute is cleared after each button.
        button->setAttribute(Qt::WA_UnderMouse, true);
        button->update();
        // Rendered with what lies under it, as the user sees it.
        const QImage image = button->window()->grab(QRect(button->mapTo(button->window(), QPoint(0, 0)),
                                                          button->size()))
                                 .toImage();
        // A pixel one in from the left edge at mid height is the hover background, which must stay
        // dark for a light icon to remain visible.
        const QColor edge = image.pixelColor(1, image.height() / 2);
        EXPECT_TRUE(dark(edge)) << edge.name().toStdString();
        EXPECT_GT(contrast(image), 100);
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
}

} // namespace
} // namespace rv::test
