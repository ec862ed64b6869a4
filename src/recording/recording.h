#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace rv {

// One column of a recording: a signal's value per row. A row that did not carry the signal (the
// 32-bit signals arrive in every sixteenth sample only) holds NaN there: a gap, never a zero.
struct RecordingSeries
{
    QString name;
    bool computed = false; // derived from other columns (IC = -IA - IB), not read from the file
    std::vector<double> values;
};

enum class RecordingStatus {
    Ok,         // header read; rows may still be zero
    Empty,      // a 0-byte file (or one holding only blank space)
    NoHeader,   // the first line is not a list of signal names
    Unreadable, // the file could not be opened or read
    Cancelled,  // the reading was stopped before the end
};

// A data-log CSV file as the program writes it: a header line of signal names, then one line per
// sample whose values map to the names in order. Lines usually carry one value per 16-bit signal
// only; the 32-bit signals (at the end of the header) come in every sixteenth line.
struct Recording
{
    RecordingStatus status = RecordingStatus::Ok;
    QString problem;        // for people, when status is not Ok
    QStringList fileSignals; // the header's names, in file order
    int shortWidth = 0;     // values in a line without the 32-bit signals (== width when none)
    std::vector<RecordingSeries> series; // the file's signals, then the computed ones
    qint64 rows = 0;
    qint64 malformed = 0;          // lines that are not a row; never part of the series
    QList<qint64> malformedLines;  // the first few of them, 1-based line numbers
    bool lastLineUnterminated = false; // the file ends without a line end (the last row still counts)

    static constexpr int kMalformedLinesKept = 5;

    bool ok() const { return status == RecordingStatus::Ok; }
    int indexOf(const QString &name) const;
    // "3 malformed lines (5, 17, 90)" or "" when there are none: the one line a page or a
    // script shows about them.
    QString malformedSummary() const;
};

// How a reading reports and stops: `progress` gets per mille of the bytes read (called on the
// reading thread); `cancel`, when set, is checked between blocks.
struct ReadControl
{
    std::function<void(int permille)> progress;
    const std::atomic<bool> *cancel = nullptr;
};

Recording readRecording(const QString &path, const ReadControl &control = {});
// The same for bytes already in memory (a file's whole content).
Recording parseRecording(const QByteArray &content);

} // namespace rv
