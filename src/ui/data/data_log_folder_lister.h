#pragma once

#include "paramrows/paras_page_model.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <functional>

namespace rv {

// Lists the data-log folder on a pool thread: a folder on a slow or network disk, or one with
// thousands of recordings, must not freeze the window while the drawer opens. The listing (the
// files and their flags together, in one piece) comes back on this object's thread, and only
// for the latest request while this object exists.
class DataLogFolderLister : public QObject
{
    Q_OBJECT

public:
    using List = std::function<DataLogListing()>;
    using Done = std::function<void(const DataLogListing &)>;

    explicit DataLogFolderLister(QObject *parent = nullptr) : QObject(parent) {}

    // Runs `list` on a worker; `done` gets its result here. A later start or cancel() drops the
    // result of an earlier one.
    void start(List list, Done done);
    void cancel();
    bool busy() const { return m_watcher != nullptr; }

private:
    QPointer<QFutureWatcher<DataLogListing>> m_watcher;
};

} // namespace rv
