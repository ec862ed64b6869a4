#pragma once

#include "common/localizations.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QListView;
class QAction;
class QMenu;
class QPropertyAnimation;
class QToolButton;

namespace rv {

class LogListModel;

// The debug log as a live list, for the home page's right drawer: newest line at the bottom,
// followed while the user stays at the end, a level menu, clear and share.
//
// The drawer calls setOpen(true) when it opens and setOpen(false) when it closes; the 500 ms
// refresh runs only while open. Each opening starts at the end of the list, following it. The
// page mirrors its follow flag into DebugLogger (which then keeps 500 records rather than 5000).
class LogOutputPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;
    static constexpr int kFollowScrollMs = 100;
    static constexpr int kDownArrowScrollMs = 500;
    static constexpr int kDesignWidth = 280;

    explicit LogOutputPage(const UiContext &ui, QWidget *parent = nullptr);
    ~LogOutputPage() override;

    void setOpen(bool open);
    bool isOpen() const { return m_refresh.isActive(); }
    bool follow() const { return m_follow; }

    // One refresh tick (the timer's work; tests call it instead of waiting).
    void refresh();

    QListView *listView() const { return m_list; }
    LogListModel *model() const { return m_model; }
    QToolButton *levelButton() const { return m_levelButton; }
    QMenu *levelMenu() const { return m_levelMenu; }
    QToolButton *downButton() const { return m_downButton; }
    QToolButton *clearButton() const { return m_clearButton; }
    QToolButton *shareButton() const { return m_shareButton; }
    // "Copy" in the list's context menu; Ctrl+C on the list does the same.
    QAction *copyAction() const { return m_copyAction; }
    // Puts the selected rows on the clipboard as text (nothing when none is selected).
    void copySelection();
    // The path of the last shared file (empty before the first share).
    QString lastSharedPath() const { return m_lastShared; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFollow(bool follow);
    void scrollToEnd(int durationMs);
    void matchUniformRows();
    void onScrolled(int value);
    void updateLevelButton();
    void placeButtons();
    QToolButton *roundButton(const QString &objectName, const QString &glyph);

    UiContext m_ui;
    LogListModel *m_model;
    QListView *m_list;
    QWidget *m_listFrame;
    QToolButton *m_levelButton;
    QMenu *m_levelMenu;
    QMenu *m_rowMenu;
    QAction *m_copyAction;
    QToolButton *m_downButton;
    QToolButton *m_clearButton;
    QToolButton *m_shareButton;
    QPointer<QPropertyAnimation> m_scroll;
    QTimer m_refresh;
    bool m_follow = true;
    bool m_autoScrolling = false;
    QString m_lastShared;
};

} // namespace rv
