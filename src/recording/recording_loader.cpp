#include "recording/recording_loader.h"

#include <QThread>

namespace rv {

std::size_t LoadedRecording::bytes() const
{
    std::size_t total = 0;
    for (const RecordingSeries &s : recording.series)
        total += s.values.capacity() * sizeof(double);
    for (const MinMaxPyramid &p : pyramids)
        total += p.bytes();
    return total;
}

RecordingLoader::RecordingLoader(QObject *parent)
    : QObject(parent)
{
}

RecordingLoader::~RecordingLoader()
{
    stopWorker();
}

std::shared_ptr<LoadedRecording> RecordingLoader::prepare(QString path, Recording recording)
{
    auto loaded = std::make_shared<LoadedRecording>();
    loaded->path = std::move(path);
    loaded->recording = std::move(recording);
    // Built after the move: each pyramid keeps the address of its series' values.
    loaded->pyramids.reserve(loaded->recording.series.size());
    for (const RecordingSeries &s : loaded->recording.series)
        loaded->pyramids.emplace_back(std::span<const double>(s.values));
    return loaded;
}

void RecordingLoader::stopWorker()
{
    if (!m_thread)
        return;
    m_cancel->store(true);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void RecordingLoader::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
}

bool RecordingLoader::busy() const
{
    return m_thread && !m_thread->isFinished();
}

void RecordingLoader::load(const QString &path)
{
    stopWorker();
    const quint64 generation = ++m_generation;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // What the worker hands back is posted to this object's thread and dropped there when a newer
    // load has started meanwhile. The destructor waits for the worker, and queued calls die with
    // their object, so nothing arrives after the loader is gone.
    m_thread = QThread::create([this, path, cancel, generation]() {
        int lastPercent = -1;
        ReadControl control;
        control.cancel = cancel.get();
        // Reading is most of the work; the pyramids take the last few percent.
        control.progress = [&](int permille) {
            const int percent = permille * 95 / 1000;
            if (percent == lastPercent)
                return;
            lastPercent = percent;
            QMetaObject::invokeMethod(this, [this, generation, percent]() {
                if (generation == m_generation)
                    emit progress(percent);
            }, Qt::QueuedConnection);
        };
        Recording recording = readRecording(path, control);
        std::shared_ptr<const LoadedRecording> result;
        if (recording.status != RecordingStatus::Cancelled && !cancel->load()) {
            result = prepare(path, std::move(recording));
        } else {
            Recording stopped;
            stopped.status = RecordingStatus::Cancelled;
            stopped.problem = QStringLiteral("reading %1 was cancelled").arg(path);
            result = prepare(path, std::move(stopped));
        }
        QMetaObject::invokeMethod(this, [this, generation, result]() {
            if (generation != m_generation)
                return;
            if (result->recording.status != RecordingStatus::Cancelled)
                emit progress(100);
            emit finished(result);
        }, Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace rv
