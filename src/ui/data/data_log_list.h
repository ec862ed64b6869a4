#pragma once

#include <QListWidget>
#include <QPoint>
#include <QTimer>

namespace rv {

class DataLogSelection;

// The rows of the data tab's file card: a document icon and the file's name per file, a checked
// row highlighted in blue. A tap on a row reports tapped(); holding it reports longPressed(), and
// the release that ends the hold is swallowed, so a long press never also toggles the row.
class DataLogList : public QListWidget
{
    Q_OBJECT

public:
    // The platform's usual hold time for a long press.
    static constexpr int kLongPressMs = 500;
    static const QColor kCheckedColour;

    explicit DataLogList(QWidget *parent = nullptr);

    // Shows the files and their checks. The scroll position stays where the user left it.
    void showSelection(const DataLogSelection &selection);
    QString pathAt(int row) const;
    bool isRowChecked(int row) const;
    // The rectangle of a row, in the coordinates mouse events on the list use.
    QRect rowRect(int row) const;

signals:
    void tapped(const QString &path);
    void longPressed(const QString &path);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString pathUnder(const QPoint &pos) const;
    void styleRow(QListWidgetItem *item, bool checked);

    QTimer m_hold;
    QString m_pressPath;
    QPoint m_pressPos;
    bool m_longPressed = false;
};

} // namespace rv
