#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <deque>

namespace rv {

class Clock;
class PlatformServices;

enum class LogLevel { Verbose, Debug, Info, Warning, Error, Wtf };

struct LogRecord
{
    QString level;     // "V", "D", "I", "W", "E" or "WTF"
    QString timestamp; // local time of logging, 2024-03-05T14:07:09.123
    QString msg;
};

// The program's one diagnostic log. Lines at or above the level filter are kept in memory
// (bounded) for the log page, can be shared as a backtick-separated CSV file, and are echoed to
// stderr when asked (ROTAVISOR_LOG_STDERR=1 or the command-line tool's -v).
//
// Logging returns at once; the records arrive in logMsgs() on a later turn of the event loop, in
// one batch per turn, after which the list is trimmed to 500 records while the log page follows
// the end, or 5000 while the user looks at older lines.
class DebugLogger
{
public:
    static void v(const QString &text);
    static void d(const QString &text);
    static void i(const QString &text);
    static void w(const QString &text);
    static void e(const QString &text);
    static void wtf(const QString &text);

    static LogLevel logLevel();
    // Sets the filter; records already kept stay.
    static void resetLevel(LogLevel level);
    static void clear();
    // Writes the records to "<documents>/Rotavisor/debuglog/debuglog<time>.csv" and offers it.
    // Returns the file's path.
    static QString share();

    static const std::deque<LogRecord> &logMsgs();
    // Grows with every change of logMsgs(), so a view knows when to redraw.
    static std::uint64_t revision();

    // True while the log page's list is scrolled to its end (selects the 500 / 5000 limit).
    static void setFollow(bool follow);
    static bool follow();

    // Seams, set once at start-up (the real clock and no share sheet until then).
    static void setClock(const Clock *clock);
    static void setPlatformServices(PlatformServices *services);
    static void setEcho(bool echoToStderr);

    // The one-line text form of a record: "[I] TIME: 2024-03-05T14:07:09.123 abc", the label
    // wrapped in its ANSI colour when `colour` is set (debug lines have none).
    static QString formatLine(LogLevel level, const QDateTime &time, const QString &msg, bool colour);
    static QString levelLabel(LogLevel level);
    static QString timestampText(const QDateTime &time);

    static constexpr int kFollowLimit = 500;
    static constexpr int kBrowseLimit = 5000;

private:
    static void log(LogLevel level, const QString &text);
};

} // namespace rv
