#pragma once

#include "logging/debuglogger.h"
#include "support/wait.h"

#include <QString>

namespace rv::test {

// Empties the debug log, after letting records still on their way arrive.
inline void freshLog()
{
    drainEvents();
    DebugLogger::clear();
}

// Whether a debug-log record containing `needle` arrived (records land on a later event-loop turn).
inline bool logContains(const QString &needle)
{
    drainEvents();
    for (const auto &r : DebugLogger::logMsgs())
        if (r.msg.contains(needle))
            return true;
    return false;
}

inline int logCount(const QString &needle)
{
    drainEvents();
    int n = 0;
    for (const auto &r : DebugLogger::logMsgs())
        n += r.msg.contains(needle) ? 1 : 0;
    return n;
}

} // namespace rv::test
