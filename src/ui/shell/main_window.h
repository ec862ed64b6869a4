#pragma once

#include "common/localizations.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;

namespace rv {

class MyToast;
class TitleBar;

// The application's one window (the root of the UI): frameless, with our own title bar on top,
// the home page's area below it and the toast overlay over everything.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kStartSize{540, 900};
    static const QColor kHomeBackground;

    explicit MainWindow(const UiContext &ui, QWidget *parent = nullptr);

    // Places the window in the middle of the available area of its screen.
    void centreOnScreen();
    // Opens the window where it was last (`remembered`, the frame it had) or else centred, always
    // wholly inside the available area of the screen it is on: a screen too small for the frame
    // gets a smaller window, never one whose title bar or mode bar is out of reach.
    void placeOnScreen(std::optional<QRect> remembered);

    const UiContext &ui() const { return m_ui; }
    TitleBar *titleBar() const { return m_titleBar; }
    // Where the home page goes; until then it shows the bare dark background.
    QWidget *homeArea() const { return m_home; }
    MyToast *toast() const { return m_toast; }

    // The local file among dropped ones that the window takes (the first), or empty.
    static QString droppedFile(const QMimeData *data);

signals:
    // A file was dropped on the window: a recording to look at.
    void fileDropped(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    UiContext m_ui;
    TitleBar *m_titleBar;
    QWidget *m_home;
    MyToast *m_toast;
};

} // namespace rv
