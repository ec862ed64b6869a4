#include "ui/shell/main_window.h"

#include "ui/shell/app_icon.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/toast.h"
#include "ui/shell/window_placement.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace rv {

const QColor MainWindow::kHomeBackground = QColor::fromRgba(0xFF16191E);

MainWindow::MainWindow(const UiContext &ui, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ui(ui)
{
    // The product name stays Chinese in the task bar whatever the UI language.
    setWindowTitle(QStringLiteral("旋镜"));
    setWindowIcon(appIcon());
    setMinimumSize(kWindowMinimumSize);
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
    // A recording dragged from the file manager opens on the review page.
    setAcceptDrops(true);
}

QString MainWindow::droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    emit fileDropped(path);
}

void MainWindow::centreOnScreen()
{
    placeOnScreen(std::nullopt);
}

void MainWindow::placeOnScreen(std::optional<QRect> remembered)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    QList<QRect> areas;
    for (const QScreen *s : screens)
        areas.append(s->availableGeometry());
    const QScreen *here = screen() ? screen() : QGuiApplication::primaryScreen();
    const int fallback = std::max<int>(0, screens.indexOf(const_cast<QScreen *>(here)));
    const int index = remembered ? screenFor(areas, *remembered, fallback) : fallback;
    const QRect area = areas[index];
    // A screen smaller than our minimum still gets the whole window on it.
    setMinimumSize(kWindowMinimumSize.boundedTo(area.size()));
    const QRect frame = fitToScreen(area, remembered ? remembered->size() : size(),
                                    remembered ? std::optional<QPoint>(remembered->topLeft()) : std::nullopt);
    setGeometry(frame);
}

} // namespace rv
