/*
 * Keeps the program's single diagnostic log in one function-local LoggerState shared by every
 * static DebugLogger call. Each call filters by level, may echo a formatted line to stderr at
 * once, and appends a record to a mutex-guarded pending list. One queued call per batch later
 * moves that list into the records deque on the application object's thread, advances the
 * sequence, trims the list and bumps the revision. Views read logMsgs() and revision() to know
 * when to redraw, and share() writes the kept records to a file and hands it to the platform share
 * sheet.
 */
#include "logging/debuglogger.h"
#include "logging/debuglog_sequence.h"

#include "common/clock.h"
#include "common/digits.h"
#include "common/platform_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <vector>

namespace rv {

namespace {

// The level and echo flags are atomics; records, revision, lastSeq and follow have no lock and are
// changed by deliverPending, clear() and the setters.
struct LoggerState
{
    // Read by every thread that logs (the USB thread too) while the UI thread may change them.
    std::atomic<LogLevel> level{LogLevel::Info};
    std::deque<LogRecord> records;
    std::uint64_t revision = 0;
    // Counts every record ever delivered; clear() empties records but leaves this count alone, so
    // numbers are never reused.
    std::uint64_t lastSeq = 0;
    bool follow = true;
    std::atomic<bool> echo{qEnvironmentVariableIntValue("ROTAVISOR_LOG_STDERR") != 0};
    const Clock *clock = nullptr;
    PlatformServices *services = nullptr;

    // Lines logged but not yet delivered; guarded because a worker thread may log too.
    QMutex pendingMutex;
    std::vector<LogRecord> pending;
    // Set while a delivery is queued, so a burst of lines from any thread costs one queued call;
    // the first line logged after a delivery queues the next one.
    bool flushQueued = false;
};

LoggerState &state()
{
    static LoggerState s;
    return s;
}

const Clock &clock()
{
    return state().clock ? *state().clock : Clock::system();
}

void trim(LoggerState &s)
{
    // Example: while following, with 499 records kept and a batch of 3 delivered, the list grows
    // to 502 and the two oldest are dropped, leaving 500. After setFollow(false) the limit becomes
    // 5000 from the next delivery on.
    const size_t limit = static_cast<size_t>(s.follow ? DebugLogger::kFollowLimit : DebugLogger::kBrowseLimit);
    while (s.records.size() > limit)
        s.records.pop_front();
}

// One "output event": everything logged since the last delivery, then the trim.
void deliverPending()
{
    auto &s = state();
    std::vector<LogRecord> batch;
    {
        QMutexLocker lock(&s.pendingMutex);
        // The swap under the lock takes the whole pending list in one step and leaves the loggers
        // an empty one. Clearing flushQueued under the same lock means a line logged just after
        // the swap queues a fresh delivery rather than waiting.
        batch.swap(s.pending);
        s.flushQueued = false;
    }
    if (batch.empty())
        return;
    for (auto &r : batch)
        s.records.push_back(std::move(r));
    // The sequence advances by the whole batch before the trim, so trimmed records still used up
    // their numbers and the index formula of debugLogLastSequence holds.
    s.lastSeq += batch.size();
    trim(s);
    ++s.revision;
}

// Returns an index into the 256-colour ANSI palette, or -1 for no colour, which formatLine then
// leaves unwrapped.
int ansiColour(LogLevel level)
{
    switch (level) {
    case LogLevel::Verbose: return 244;
    case LogLevel::Debug: return -1;
    case LogLevel::Info: return 12;
    case LogLevel::Warning: return 208;
    case LogLevel::Error: return 196;
    case LogLevel::Wtf: return 199;
    }
    return -1;
}

} // namespace

QString DebugLogger::levelLabel(LogLevel level)
{
    switch (level) {
    case LogLevel::Verbose: return QStringLiteral("V");
    case LogLevel::Debug: return QStringLiteral("D");
    case LogLevel::Info: return QStringLiteral("I");
    case LogLevel::Warning: return QStringLiteral("W");
    case LogLevel::Error: return QStringLiteral("E");
    case LogLevel::Wtf: return QStringLiteral("WTF");
    }
    return QStringLiteral("?");
}

QString DebugLogger::timestampText(const QDateTime &time)
{
    // Every log line carries a time stamp; Qt's pattern formatting goes through the calendar and
    // the locale for each field and was most of the cost of a line (a printf still was costly).
    // Years outside 0..9999 (and invalid times) are left to Qt.
    const QDate date = time.date();
    // Years outside 0..9999 would need more than the four digits written below.
    if (!time.isValid() || date.year() < 0 || date.year() > 9999)
        return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QTime clock = time.time();
    // The fixed form needs 23 characters (17 digits and 6 separators), well inside the buffer.
    char text[32];
    char *at = text;
    const auto field = [&at](int value, int width, char separator) {
        at = writeDigits(at, static_cast<std::uint64_t>(value), width);
        if (separator)
            *at++ = separator;
    };
    field(date.year(), 4, '-');
    field(date.month(), 2, '-');
    field(date.day(), 2, 'T');
    field(clock.hour(), 2, ':');
    field(clock.minute(), 2, ':');
    field(clock.second(), 2, '.');
    field(clock.msec(), 3, 0);
    return QString::fromLatin1(text, at - text);
}

QString DebugLogger::formatLine(LogLevel level, const QDateTime &time, const QString &msg, bool colour)
{
    QString label = QLatin1Char('[') + levelLabel(level) + QLatin1Char(']');
    const int c = ansiColour(level);
    if (colour && c >= 0)
        label = QStringLiteral("\x1b[38;5;%1m").arg(c) + label + QStringLiteral("\x1b[0m");
    return label + QStringLiteral(" TIME: ") + timestampText(time) + QLatin1Char(' ') + msg;
}

void DebugLogger::log(LogLevel level, const QString &text)
{
    auto &s = state();
    // LogLevel values rise from Verbose to Wtf, so this drops lines below the filter; relaxed
    // loads suffice because only the value itself is read.
    if (level < s.level.load(std::memory_order_relaxed))
        return;
    const QDateTime now = clock().wallNow();
    // The echo is written at once in the calling thread, so stderr shows the line even if no
    // event-loop turn ever delivers it.
    if (s.echo.load(std::memory_order_relaxed)) {
        const QString line = formatLine(level, now, text, false);
        std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    }
    // A message with a line break stays one record: a diagnostic line must never vanish.
    LogRecord record{levelLabel(level), timestampText(now), text};

    auto *app = QCoreApplication::instance();
    bool queue = false;
    {
        QMutexLocker lock(&s.pendingMutex);
        s.pending.push_back(std::move(record));
        if (app && !s.flushQueued) {
            s.flushQueued = true;
            queue = true;
        }
    }
    // With an application object the delivery runs later on that object's thread; without one,
    // each line is delivered at once in the caller's thread.
    if (queue)
        QMetaObject::invokeMethod(app, &deliverPending, Qt::QueuedConnection);
    else if (!app)
        deliverPending(); // no event loop at all: deliver at once rather than never
}

void DebugLogger::v(const QString &text) { log(LogLevel::Verbose, text); }
void DebugLogger::d(const QString &text) { log(LogLevel::Debug, text); }
void DebugLogger::i(const QString &text) { log(LogLevel::Info, text); }
void DebugLogger::w(const QString &text) { log(LogLevel::Warning, text); }
void DebugLogger::e(const QString &text) { log(LogLevel::Error, text); }
void DebugLogger::wtf(const QString &text) { log(LogLevel::Wtf, text); }

LogLevel DebugLogger::logLevel()
{
    return state().level.load(std::memory_order_relaxed);
}

void DebugLogger::resetLevel(LogLevel level)
{
    state().level.store(level, std::memory_order_relaxed);
}

void DebugLogger::clear()
{
    auto &s = state();
    s.records.clear();
    ++s.revision;
}

const std::deque<LogRecord> &DebugLogger::logMsgs()
{
    return state().records;
}

std::uint64_t DebugLogger::revision()
{
    return state().revision;
}

std::uint64_t debugLogLastSequence()
{
    return state().lastSeq;
}

void DebugLogger::setFollow(bool follow)
{
    state().follow = follow;
}

bool DebugLogger::follow()
{
    return state().follow;
}

void DebugLogger::setClock(const Clock *c)
{
    state().clock = c;
}

void DebugLogger::setPlatformServices(PlatformServices *services)
{
    state().services = services;
}

void DebugLogger::setEcho(bool echoToStderr)
{
    state().echo.store(echoToStderr, std::memory_order_relaxed);
}

QString DebugLogger::share()
{
    auto &s = state();
    const QString docs = s.services ? s.services->documentsPath() : QString();
    const QChar sep = docs.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    QString name = QStringLiteral("debuglog") + timestampText(clock().wallNow()) + QStringLiteral(".csv");
    if (sep == QLatin1Char('\\'))
        name.replace(QLatin1Char(':'), QLatin1Char('.'));
    const QString folder = docs + sep + QStringLiteral("Rotavisor") + sep + QStringLiteral("debuglog");
    const QString path = folder + sep + name;

    QString error;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create folder ") + folder;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = file.errorString();
        } else {
            // The file is truncated on open. A header line comes first, then each record becomes
            // one line of level, timestamp and message joined by backticks.
            QByteArray out = "level`timestamp`msg\r\n";
            for (const auto &r : s.records)
                out += (r.level + QLatin1Char('`') + r.timestamp + QLatin1Char('`') + r.msg + QStringLiteral("\r\n")).toUtf8();
            if (file.write(out) != out.size() || !file.flush())
                error = file.errorString();
        }
    }
    if (!error.isEmpty())
        w(QStringLiteral("Exception encountered while creating/writing file(") + path + QStringLiteral("), error: ") + error);

    if (!s.services) {
        w(QStringLiteral("Exception encountered while sharing file(") + path + QStringLiteral("), error: no share sheet"));
        return path;
    }
    s.services->shareFiles({path}, QStringLiteral("Share LOG file"), [path](bool ok, const QString &err) {
        if (ok)
            i(QStringLiteral("LOG file shared successfully(") + path + QStringLiteral(")"));
        else
            e(QStringLiteral("Error encountered while sharing file(") + path + QStringLiteral("), error: ") + err);
    });
    return path;
}

} // namespace rv
