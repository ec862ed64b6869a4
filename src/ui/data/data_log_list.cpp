/*
 * A list widget that shows a selection's files as icon rows, with the checked ones filled in
 * kCheckedColour. It turns raw mouse input into two signals: a press and release on the same row
 * emits tapped, and a press held for kLongPressMs emits longPressed. showSelection rebuilds the
 * rows only when the file list differs, then restyles every row; styleRow stores each row's drawn
 * state under kCheckedRole so an unchanged row is left alone. The press, move and release handlers
 * share m_pressPath, m_pressPos and m_longPressed with the hold timer's slot, which reads them
 * when it fires.
 */
#include "ui/data/data_log_list.h"

#include "paramrows/data_log_selection.h"
#include "ui/data/data_icons.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace rv {

namespace {

// Each row keeps its full path under kPathRole and its last drawn check under kCheckedRole; the
// visible text is only the file name.
constexpr int kPathRole = Qt::UserRole;
constexpr int kCheckedRole = Qt::UserRole + 1;

} // namespace

const QColor DataLogList::kCheckedColour = kPrimaryBase;

DataLogList::DataLogList(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("dataLogList"));
    // With no selection, the only highlight a row gets is the background brush set in styleRow.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideMiddle);
    const int icon = qRound(px(18));
    setIconSize(QSize(icon, icon));
    QFont f = font();
    f.setPixelSize(qRound(px(13)));
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"
                                 "QScrollBar:vertical { width: 6px; background: transparent; }"
                                 "QScrollBar::handle:vertical { background: #5A5F68; border-radius: 3px; }"
                                 "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));

    m_hold.setSingleShot(true);
    m_hold.setInterval(kLongPressMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        // A release before the interval stops the timer, and a move away clears m_pressPath, so an
        // empty path here means no row is still held.
        if (m_pressPath.isEmpty())
            return;
        m_longPressed = true;
        emit longPressed(m_pressPath);
    });
}

void DataLogList::showSelection(const DataLogSelection &selection)
{
    const QStringList &files = selection.files();
    // Paths are compared position by position, so any difference in count, order or content
    // rebuilds all rows. For example, unchecking one file keeps the same paths, and only the
    // styling loop below runs.
    bool same = count() == files.size();
    for (int i = 0; same && i < count(); ++i)
        same = item(i)->data(kPathRole).toString() == files.at(i);
    if (!same) {
        // The offset is read before clear() resets it and written back after the rows are added,
        // so a refresh that adds one file keeps the view in place.
        const int scrolled = verticalScrollBar()->value();
        clear();
        const QIcon document = dataIcon(DataIcon::Document);
        const QSize rowSize(0, qRound(px(34)));
        for (const QString &path : files) {
            auto *row = new QListWidgetItem(document, dataLogFileName(path), this);
            row->setData(kPathRole, path);
            row->setToolTip(path);
            row->setSizeHint(rowSize);
        }
        verticalScrollBar()->setValue(scrolled);
    }
    for (int i = 0; i < count(); ++i)
        styleRow(item(i), selection.isChecked(item(i)->data(kPathRole).toString()));
}

void DataLogList::styleRow(QListWidgetItem *row, bool checked)
{
    // A new item has no kCheckedRole yet, so isValid() fails and it is always styled once; after
    // that only a change of state touches its brushes.
    if (row->data(kCheckedRole).toBool() == checked && row->data(kCheckedRole).isValid())
        return;
    row->setData(kCheckedRole, checked);
    row->setBackground(checked ? QBrush(kCheckedColour) : QBrush(Qt::transparent));
    row->setForeground(QBrush(Qt::white));
}

QString DataLogList::pathAt(int row) const
{
    // item() gives null for a row out of range, so these three accessors return an empty path,
    // false or a null rectangle for it.
    const QListWidgetItem *it = item(row);
    return it ? it->data(kPathRole).toString() : QString();
}

bool DataLogList::isRowChecked(int row) const
{
    const QListWidgetItem *it = item(row);
    return it && it->data(kCheckedRole).toBool();
}

QRect DataLogList::rowRect(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? visualItemRect(it) : QRect();
}

QString DataLogList::pathUnder(const QPoint &pos) const
{
    const QListWidgetItem *it = itemAt(pos);
    return it ? it->data(kPathRole).toString() : QString();
}

// The list handles the pointer itself: a row is a toggle, not a selection, and a hold must not
// leave a tap behind.
void DataLogList::mousePressEvent(QMouseEvent *event)
{
    // Each press starts from a clean state, so a hold still pending from an earlier press cannot
    // fire for this one.
    m_hold.stop();
    m_longPressed = false;
    m_pressPath.clear();
    // Other buttons are ignored, so they pass on to the parent and never arm a hold or a tap.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressPos = event->position().toPoint();
    m_pressPath = pathUnder(m_pressPos);
    // Only a press on a row arms the hold; a press on empty space leaves the path empty, so its
    // release emits nothing either.
    if (!m_pressPath.isEmpty())
        m_hold.start();
    event->accept();
}

void DataLogList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a quick double tap is a tap of its own.
    mousePressEvent(event);
}

// Movement is measured as a Manhattan length against the drag distance: with a 10 px distance,
// moving 6 right and 5 down (11) cancels both the hold and the tap. Once the hold has fired,
// movement is ignored, so its release is still swallowed.
void DataLogList::mouseMoveEvent(QMouseEvent *event)
{
    // A finger that wanders off is no longer pressing that row.
    if (!m_longPressed && !m_pressPath.isEmpty() &&
        (event->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance()) {
        m_hold.stop();
        m_pressPath.clear();
    }
    event->accept();
}

void DataLogList::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold.stop();
    const QString pressed = m_pressPath;
    m_pressPath.clear();
    if (m_longPressed) {
        // The hold has acted already; this release only ends it.
        m_longPressed = false;
        event->accept();
        return;
    }
    // The tap needs the release to land on the row that was pressed; a release over another row or
    // empty space emits nothing.
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && pathUnder(event->position().toPoint()) == pressed)
        emit tapped(pressed);
    event->accept();
}

} // namespace rv
