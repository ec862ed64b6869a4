#include "ui/data/data_log_folder_lister.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace rv {

void DataLogFolderLister::start(List list, Done done)
{
    cancel();
    auto promise = std::make_shared<QPromise<DataLogListing>>();
    auto *watcher = new QFutureWatcher<DataLogListing>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (watcher != m_watcher)
            return;
        m_watcher = nullptr;
        if (watcher->future().resultCount() > 0)
            done(watcher->result());
    });
    watcher->setFuture(promise->future());
    // The worker holds only the promise and the listing function: nothing of this object, which
    // may be gone when it ends.
    QThreadPool::globalInstance()->start([promise, list = std::move(list)] {
        promise->start();
        promise->addResult(list());
        promise->finish();
    });
}

void DataLogFolderLister::cancel()
{
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
    }
    m_watcher = nullptr;
}

} // namespace rv
