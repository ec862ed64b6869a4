#include "ui/shell/main_window.h"

#include "ui/shell/app_icon.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/toast.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace rv {

const QColor MainWindow::kHomeBackground = QColor::fromRgba(0xFF16191E);

MainWindow::MainWindow(const UiContext &ui, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ui(ui)
{
    // The product name stays Chinese in the task bar whatever the UI language.
    setWindowTitle(QStringLiteral("旋镜"));
    setWindowIcon(appIcon());
    setMinimumSize(kStartSize);
    resize(kStartSize);

    // The whole window is the home page's dark background; the title bar's translucent grey is
    // laid over it.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kHomeBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    m_titleBar = new TitleBar(m_ui, this);
    m_home = new QWidget(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addWidget(m_home, 1);

    // Created last so it starts above its siblings; it raises itself again for every toast.
    m_toast = new MyToast(this);
}

void MainWindow::centreOnScreen()
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace rv
