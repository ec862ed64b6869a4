#pragma once

#include "recording/minmax_pyramid.h"
#include "recording/recording.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace rv {

// A recording read and ready to draw: its series and one pyramid per series. The pyramids point
// into the series, so the whole stays together and is shared, never copied.
struct LoadedRecording
{
    QString path;
    Recording recording;
    std::vector<MinMaxPyramid> pyramids; // by series index

    LoadedRecording() = default;
    LoadedRecording(const LoadedRecording &) = delete;
    LoadedRecording &operator=(const LoadedRecording &) = delete;

    // The heap the samples and pyramids take.
    std::size_t bytes() const;
};

// Reads a recording and builds its pyramids on a thread of its own, so the window stays
// responsive while a large file loads. Progress and the result arrive on the loader's thread.
class RecordingLoader : public QObject
{
    Q_OBJECT
public:
    explicit RecordingLoader(QObject *parent = nullptr);
    // Stops a load still running and waits for its thread.
    ~RecordingLoader() override;

    // Starts reading `path`; a load still running is cancelled first and reports nothing more.
    void load(const QString &path);
    // The running load stops at its next block and finishes with status Cancelled.
    void cancel();
    bool busy() const;

    // Builds the pyramids for a recording already read (the same work as a load, on this thread).
    static std::shared_ptr<LoadedRecording> prepare(QString path, Recording recording);

signals:
    void progress(int percent);
    void finished(std::shared_ptr<const rv::LoadedRecording> result);

private:
    void stopWorker();

    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_generation = 0;
};

} // namespace rv
