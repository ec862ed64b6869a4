#pragma once

#include "logging/debuglogger.h"

#include <QString>

#include <chrono>

namespace rv {

// A log line that may repeat many times a second (a USB read that keeps failing, ten times a
// second on every register): the first occurrence is logged as it is; identical lines after it
// are only counted, and the count goes to the log as one line ("<line> (repeated N times)") when
// another line takes its place, when flush() says the failures ended, or at the latest every
// kSummaryPeriod while they go on. One object per place that logs; not thread-safe.
class RepeatedLine
{
public:
    static constexpr std::chrono::seconds kSummaryPeriod{10};

    void log(LogLevel level, const QString &line);
    // The repeats are over (the operation succeeded): logs the count not yet told, if any; the
    // same line later is logged again as a first occurrence.
    void flush();

private:
    void tellRepeats();

    QString m_line;
    LogLevel m_level = LogLevel::Error;
    int m_repeats = 0;
    std::chrono::steady_clock::time_point m_summaryDue{};
};

} // namespace rv
