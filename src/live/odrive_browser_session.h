#pragma once

#include "live/odrive_browser_model.h"

#include <QObject>

namespace rv {

class UsbWorker;

// The browser model at work on a device: the entries, reads and writes run as jobs on the USB
// thread, and their answers come back to the model on this object's thread. changed() follows
// every change the view shows (a choice, an answer, the entries); toast() follows every write.
// Answers that arrive after this object is gone are dropped.
class OdriveBrowserSession : public QObject
{
    Q_OBJECT
public:
    OdriveBrowserSession(UsbWorker &worker, const UiContext &ui, QStringList &path, std::optional<Number> &value,
                         QObject *parent = nullptr);

    const OdriveBrowserModel &model() const { return m_model; }
    // The entries arrived (possibly none: no device, or no description yet).
    bool loaded() const { return m_loaded; }

    // Copies the device's entries from the USB thread's tree; changed() when they are here.
    void load();
    void choose(int listIndex, int item);
    void submit(const QString &text);

signals:
    void changed();
    void toast(bool success, const QString &text);

private:
    UsbWorker &m_worker;
    OdriveBrowserModel m_model;
    bool m_loaded = false;
};

} // namespace rv
