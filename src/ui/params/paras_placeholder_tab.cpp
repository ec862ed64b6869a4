/*
 * Builds a tab that shows a centred, dimmed title and, when showsFiles is set, a list of file
 * names below it. The list cannot be selected or focused. Each item shows the file's name and
 * keeps its full path as item data. setFiles replaces the whole list, and shownFiles reads the
 * paths back in list order. Both do nothing when the tab was built without a list.
 */
#include "ui/params/paras_placeholder_tab.h"

#include "ui/shell/int_extension.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace rv {

ParasPlaceholderTab::ParasPlaceholderTab(const QString &label, bool showsFiles, QWidget *parent) : QWidget(parent)
{
    m_label = new QLabel(label, this);
    m_label->setAlignment(Qt::AlignCenter);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 255, 255, 120));
    m_label->setPalette(pal);
    QFont font = m_label->font();
    font.setPixelSize(qRound(px(16)));
    m_label->setFont(font);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(qRound(px(12)), qRound(px(12)), qRound(px(12)), qRound(px(80)));
    // Without a list the label takes all the stretch and sits in the middle; with a list, the list
    // takes the stretch and the label stays at the top.
    layout->addWidget(m_label, showsFiles ? 0 : 1);
    if (showsFiles) {
        m_files = new QListWidget(this);
        m_files->setSelectionMode(QAbstractItemView::NoSelection);
        m_files->setFocusPolicy(Qt::NoFocus);
        m_files->setFrameShape(QFrame::NoFrame);
        QPalette listPal = m_files->palette();
        listPal.setColor(QPalette::Base, Qt::transparent);
        listPal.setColor(QPalette::Text, QColor(255, 255, 255, 200));
        m_files->setPalette(listPal);
        layout->addWidget(m_files, 1);
    }
}

void ParasPlaceholderTab::setFiles(const QStringList &paths)
{
    // A tab built without a list ignores any listing it is given.
    if (!m_files)
        return;
    m_files->clear();
    for (const QString &path : paths) {
        auto *item = new QListWidgetItem(QFileInfo(path).fileName(), m_files);
        // Keeping the full path under UserRole lets shownFiles return exactly the paths given,
        // even where two files share a name.
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
}

QStringList ParasPlaceholderTab::shownFiles() const
{
    QStringList out;
    if (!m_files)
        return out;
    for (int i = 0; i < m_files->count(); ++i)
        out.append(m_files->item(i)->data(Qt::UserRole).toString());
    return out;
}

} // namespace rv
