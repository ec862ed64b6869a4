#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

namespace rv {

// Stands in for a tab whose rows are not built yet: its title, and for the data tab the files
// the page listed, so the listing can be seen working.
class ParasPlaceholderTab : public QWidget
{
    Q_OBJECT

public:
    ParasPlaceholderTab(const QString &label, bool showsFiles, QWidget *parent = nullptr);

    void setFiles(const QStringList &paths);
    QStringList shownFiles() const;

private:
    QLabel *m_label;
    QListWidget *m_files = nullptr;
};

} // namespace rv
