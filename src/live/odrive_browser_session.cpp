/*
 * Runs the browser model's device work on the USB worker and brings the results back. Each call
 * posts a job that is given the transport; the Completion that the job returns applies the answer
 * to the model and emits changed() or toast(). Every job holds a QPointer to this session, so a
 * completion for a destroyed session does nothing.
 */
#include "live/odrive_browser_session.h"

#include "transport/endpoint_access.h"
#include "transport/usb_transport.h"
#include "transport/usb_worker.h"

#include <QPointer>

namespace rv {

OdriveBrowserSession::OdriveBrowserSession(UsbWorker &worker, const UiContext &ui, QStringList &path,
                                           std::optional<Number> &value, QObject *parent)
    : QObject(parent), m_worker(worker), m_model(ui, path, value)
{
}

void OdriveBrowserSession::load()
{
    QPointer<OdriveBrowserSession> self(this);
    m_worker.post([self](UsbTransport &t) {
        // A transport without a device has no tree: the browser then lists nothing.
        BrowserEntries entries = t.isConnected() ? browserEntries(t.root()) : BrowserEntries{};
        // The entries are copied on the USB thread and moved into the completion, so the model
        // never touches the tree.
        return UsbWorker::Completion([self, entries = std::move(entries)]() mutable {
            if (!self)
                return;
            self->m_model.setEntries(std::move(entries));
            self->m_loaded = true;
            emit self->changed();
        });
    });
}

void OdriveBrowserSession::choose(int listIndex, int item)
{
    // The old path shows whether the choice changed anything; an item that cannot be chosen emits
    // nothing.
    const QStringList before = m_model.path();
    const auto read = m_model.choose(listIndex, item);
    if (read) {
        QPointer<OdriveBrowserSession> self(this);
        m_worker.post([self, read = *read](UsbTransport &t) {
            const auto value = readEndpoint(t, read.path);
            // A failed read becomes an empty value, which applyRead stores as an empty field.
            const std::optional<Number> shown = value ? std::optional<Number>(value.value()) : std::nullopt;
            return UsbWorker::Completion([self, ticket = read.ticket, shown] {
                if (self && self->m_model.applyRead(ticket, shown))
                    emit self->changed();
            });
        });
    }
    if (read || m_model.path() != before)
        emit changed();
}

void OdriveBrowserSession::submit(const QString &text)
{
    const auto write = m_model.submit(text);
    if (!write)
        return;
    QPointer<OdriveBrowserSession> self(this);
    m_worker.post([self, write = *write](UsbTransport &t) {
        OdriveBrowserModel::WriteResult result;
        const auto written = writeEndpoint(t, write.path, write.value);
        if (written) {
            // What the device holds now, which is what the field should show.
            if (const auto back = readEndpoint(t, write.path))
                result.readBack = back.value();
        } else {
            // On failure no read-back is made; applyWrite then shows the error and leaves the
            // field unchanged.
            result.error = written.error();
        }
        // The write is kept for applyWrite, which compares its path with the path chosen at that
        // moment.
        return UsbWorker::Completion([self, write, result] {
            if (!self)
                return;
            const auto shown = self->m_model.applyWrite(write, result);
            emit self->toast(shown.success, shown.text);
            emit self->changed();
        });
    });
}

} // namespace rv
