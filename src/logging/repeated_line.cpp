/*
 * Collapses runs of one identical log line. The first line goes to DebugLogger at its level; the
 * rest only raise a count, which tellRepeats writes as one summary line before resetting it.
 */
#include "logging/repeated_line.h"

namespace rv {

namespace {

void write(LogLevel level, const QString &text)
{
    switch (level) {
    case LogLevel::Verbose: DebugLogger::v(text); break;
    case LogLevel::Debug: DebugLogger::d(text); break;
    case LogLevel::Info: DebugLogger::i(text); break;
    case LogLevel::Warning: DebugLogger::w(text); break;
    case LogLevel::Error: DebugLogger::e(text); break;
    case LogLevel::Wtf: DebugLogger::wtf(text); break;
    }
}

} // namespace

void RepeatedLine::log(LogLevel level, const QString &line)
{
    const auto now = std::chrono::steady_clock::now();
    // An empty line never starts a counted run, so it is logged every time. Example: after a line
    // is logged, four more copies within kSummaryPeriod are told as "(repeated 4 times)" once a
    // different line arrives.
    if (line == m_line && level == m_level && !m_line.isEmpty()) {
        ++m_repeats;
        if (now >= m_summaryDue)
            tellRepeats();
        return;
    }
    tellRepeats();
    m_line = line;
    m_level = level;
    m_summaryDue = now + kSummaryPeriod;
    write(level, line);
}

void RepeatedLine::tellRepeats()
{
    if (m_repeats > 0) {
        write(m_level, m_line + QStringLiteral(" (repeated ") + QString::number(m_repeats) + QStringLiteral(" times)"));
        m_repeats = 0;
    }
    m_summaryDue = std::chrono::steady_clock::now() + kSummaryPeriod;
}

void RepeatedLine::flush()
{
    tellRepeats();
    // The run is over: the same line later starts a new one and is logged again.
    m_line.clear();
}

} // namespace rv
