// The host's pauses before bootloader writes: a whole update through the real engine, serial
// transport and updater, against the simulator's bootloader on a pseudo-terminal whose master end
// is served by a thread of its own (so the board answers at once, whatever the host's event loop
// is doing).
//
// For every write block: the pause before the Write Memory command (5 ms mandated), before the
// address frame (20 ms) and before the data frame (20 ms); 45 ms a block in all. Two views:
//   host  - from the moment the host's serial reader took the answer from the port to the host's
//           first write of the next request (what the updater controls);
//   board - from just before the board wrote its answer to its first read of the next request:
//           the host's pause plus the pseudo-terminal's passage both ways (a kernel worker that
//           the machine's load can hold up).
// Reported: mean, median, p99, largest and smallest of each kind and of the block's sum, and how
// many were shorter than mandated.
//
// Usage: bench_bootloader_pauses [KiB]   (default 128). The host shares the machine with whatever
// else runs; `chrt -f 5 bench_bootloader_pauses` measures the mechanism without that noise.
#include "common/clock.h"
#include "common/preferences.h"
#include "firmware/bootloader_frames.h"
#include "firmware/firmware_updater.h"
#include "firmware/test_board.h"
#include "protocol/motor_control_protocol.h"
#include "support/hex_image.h"
#include "transport/serial_port_driver.h"
#include "transport/socket_transport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace rv;
using Steady = std::chrono::steady_clock;

namespace {

// The board behind a pseudo-terminal, on its own thread: every chunk read and every answer
// written is stamped.
// One chunk on the wire as one side saw it.
struct Event
{
    Steady::time_point at;
    bool answer; // the bootloader's (written by the board, read by the host); else the host's request
    QByteArray bytes;
};

// Everything one side saw, from two threads.
class EventLog
{
public:
    void add(Event e)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(e));
    }
    // In the order of their stamps: a thread may stamp, then be held up before it records.
    std::vector<Event> events()
    {
        std::lock_guard lock(m_mutex);
        std::vector<Event> sorted = m_events;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
        return sorted;
    }

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// The host's port, stamping what it reads and writes (reads on the serial reader's thread).
class StampingPort : public SerialPort
{
public:
    StampingPort(std::unique_ptr<SerialPort> port, EventLog &log) : m_port(std::move(port)), m_log(log) {}
    QString name() const override { return m_port->name(); }
    bool open(QString *error) override { return m_port->open(error); }
    bool configure(const SerialSettings &settings, QString *error) override
    {
        return m_port->configure(settings, error);
    }
    bool isOpen() const override { return m_port->isOpen(); }
    void close() override { m_port->close(); }
    bool drain() override { return m_port->drain(); }
    int writeNonBlocking(const char *data, int length) override
    {
        const auto at = Steady::now();
        const int n = m_port->writeNonBlocking(data, length);
        if (n > 0)
            m_log.add({at, false, QByteArray(data, n)});
        return n;
    }
    int waitReadable(int timeoutMs) override { return m_port->waitReadable(timeoutMs); }
    void interruptWait() override { m_port->interruptWait(); }
    int bytesWaiting() override { return m_port->bytesWaiting(); }
    int readNonBlocking(char *data, int maxLength) override
    {
        const int n = m_port->readNonBlocking(data, maxLength);
        if (n > 0)
            m_log.add({Steady::now(), true, QByteArray(data, n)});
        return n;
    }
    void discardInput() override { m_port->discardInput(); }
    QString lastError() const override { return m_port->lastError(); }

private:
    std::unique_ptr<SerialPort> m_port;
    EventLog &m_log;
};

class StampingDriver : public SerialPortDriver
{
public:
    explicit StampingDriver(EventLog &log) : m_system(createSystemSerialPortDriver()), m_log(log) {}
    QStringList listPorts() override { return m_system->listPorts(); }
    std::unique_ptr<SerialPort> create(const QString &name) override
    {
        auto port = m_system->create(name);
        return port ? std::make_unique<StampingPort>(std::move(port), m_log) : nullptr;
    }

private:
    std::unique_ptr<SerialPortDriver> m_system;
    EventLog &m_log;
};

class ThreadedPtyBoard
{
public:

    ThreadedPtyBoard()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        slavePath = QString::fromLocal8Bit(::ptsname(m_master));
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
        m_thread = std::thread([this] { run(); });
    }
    ~ThreadedPtyBoard()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_slave);
        ::close(m_master);
    }

    EventLog log;
    QString slavePath;
    bool realtime() const { return m_realtime; }

private:
    void run()
    {
        // The board should answer at once; where the system allows it, it does not queue behind
        // other work (the measurement is of the host).
        sched_param param{};
        param.sched_priority = 10;
        m_realtime = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
        char buffer[4096];
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const auto readAt = Steady::now();
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const QByteArray chunk(buffer, n);
            const std::vector<QByteArray> replies = m_logic.receive(chunk);
            log.add({readAt, false, chunk});
            for (const QByteArray &reply : replies) {
                // Stamped before the write: the host cannot have the answer any earlier, so a
                // pause is never measured shorter than it was.
                const auto writtenAt = Steady::now();
                [[maybe_unused]] const ssize_t w = ::write(m_master, reply.constData(), static_cast<size_t>(reply.size()));
                log.add({writtenAt, true, reply});
            }
        }
    }
    test::BoardLogic m_logic;
    int m_master = -1;
    int m_slave = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_realtime{false};
};

struct Stats
{
    double mean = 0, p50 = 0, p99 = 0, max = 0, min = 0;
    int n = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.n = static_cast<int>(v.size());
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / s.n;
    s.p50 = v[static_cast<size_t>(s.n / 2)];
    s.p99 = v[static_cast<size_t>(std::min<double>(s.n - 1, std::ceil(0.99 * s.n) - 1))];
    s.max = v.back();
    s.min = v.front();
    return s;
}

void print(const char *name, double mandated, const std::vector<double> &v)
{
    const Stats s = stats(v);
    const auto shorter = std::count_if(v.begin(), v.end(), [&](double x) { return x < mandated; });
    std::printf("%-8s %4.0f ms n=%4d  mean %7.3f  p50 %7.3f  p99 %7.3f  max %8.3f  min %7.3f  (over: mean %+.3f, "
                "p99 %+.3f)  shorter: %ld\n",
                name, mandated, s.n, s.mean, s.p50, s.p99, s.max, s.min, s.mean - mandated, s.p99 - mandated,
                static_cast<long>(shorter));
}

struct Pauses
{
    std::vector<double> command, address, data, block;
};

// The write blocks in one side's record: the first request chunk after each answer, in the
// order command, address, data.
Pauses walk(const std::vector<Event> &events)
{
    Pauses p;
    enum class Next { Command, Address, Data } next = Next::Command;
    bool writing = false;
    std::optional<Steady::time_point> answeredAt;
    double blockSum = 0;
    for (const Event &e : events) {
        if (e.answer) {
            answeredAt = e.at;
            continue;
        }
        if (!answeredAt)
            continue;
        const double pause = std::chrono::duration<double, std::milli>(e.at - *answeredAt).count();
        answeredAt.reset();
        const auto first = static_cast<std::uint8_t>(e.bytes.front());
        if (first == bootloader::kWriteMemory && e.bytes.size() <= 2 && next == Next::Command) {
            writing = true;
            p.command.push_back(pause);
            blockSum = pause;
            next = Next::Address;
        } else if (writing && next == Next::Address) {
            p.address.push_back(pause);
            blockSum += pause;
            next = Next::Data;
        } else if (writing && next == Next::Data) {
            p.data.push_back(pause);
            p.block.push_back(blockSum + pause);
            next = Next::Command;
        }
    }
    return p;
}

void report(const char *side, const std::vector<Event> &events)
{
    const Pauses p = walk(events);
    std::printf("-- %s (%zu blocks), ms\n", side, p.block.size());
    print("command", FirmwareUpdater::kBytePauseMs, p.command);
    print("address", FirmwareUpdater::kFramePauseMs, p.address);
    print("data", FirmwareUpdater::kFramePauseMs, p.data);
    print("block", 2 * FirmwareUpdater::kFramePauseMs + FirmwareUpdater::kBytePauseMs, p.block);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int kib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 128;
    DebugLogger::resetLevel(LogLevel::Warning);

    QTemporaryDir dir;
    QString hex;
    const QByteArray image = test::makeHexImage(dir.path(), kib * 1024, &hex);
    if (image.isEmpty()) {
        std::fprintf(stderr, "could not make the image (objcopy)\n");
        return 1;
    }
    ThreadedPtyBoard board;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    prefs.setString(QStringLiteral("selectedSerialDevice"), board.slavePath);
    prefs.setString(SocketTransport::kBridgeAddressKey, QStringLiteral("127.0.0.63"));
    EventLog hostLog;
    MotorControlProtocol engine(DwLocalizations(false), prefs, rv::Clock::system(),
                                std::make_unique<StampingDriver>(hostLog));
    engine.socketTransport().setLocalEndpoint(QHostAddress(QStringLiteral("127.0.0.63")), 0);
    engine.socketTransport().setBridgePort(9);

    auto waitFor = [&](const std::function<bool()> &done, int ms) {
        const auto end = Steady::now() + std::chrono::milliseconds(ms);
        while (!done() && Steady::now() < end)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    };
    if (!waitFor([&] { return engine.serialConnected(); }, 10000)) {
        std::fprintf(stderr, "no serial link\n");
        return 1;
    }
    engine.supervisionTick();
    if (!waitFor([&] { return engine.isConnected(); }, 10000)) {
        std::fprintf(stderr, "the board does not answer\n");
        return 1;
    }

    FirmwareUpdater updater(engine);
    std::optional<bool> result;
    const auto started = Steady::now();
    updater.updateFirmware(hex, {}, {}, [&](bool ok) { result = ok; });
    waitFor([&] { return result.has_value(); }, 600000);
    const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
    if (result != true) {
        std::fprintf(stderr, "the update failed\n");
        return 1;
    }

    std::printf("update of %d KiB in %.1f s; board thread %s\n", kib, seconds,
                board.realtime() ? "real-time" : "normal priority");
    report("host", hostLog.events());
    report("board", board.log.events());
    return 0;
}
