#pragma once

// Records every debug-log line from construction on, as "L:message", at the given level and
// with the 5000-line limit; puts the logger back to its defaults afterwards.
#include "logging/debuglogger.h"
#include "support/wait.h"

#include <QStringList>

namespace rv::test {

class LogCapture
{
public:
    explicit LogCapture(LogLevel level = LogLevel::Verbose)
    {
        drainEvents();
        DebugLogger::resetLevel(level);
        DebugLogger::setFollow(false); // keep up to 5000 lines
        DebugLogger::clear();
    }
    ~LogCapture()
    {
        drainEvents();
        DebugLogger::resetLevel(LogLevel::Info);
        DebugLogger::setFollow(true);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        drainEvents();
        QStringList out;
        for (const auto &r : DebugLogger::logMsgs())
            out << r.level + QLatin1Char(':') + r.msg;
        return out;
    }
    int count(const QString &line) const { return static_cast<int>(lines().count(line)); }
    QStringList matching(const QString &fragment) const { return lines().filter(fragment); }
    bool waitFor(const QString &line, int timeoutMs = 10000) const
    {
        return waitUntil([&] { return lines().contains(line); }, timeoutMs);
    }
};

} // namespace rv::test
