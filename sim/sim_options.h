#pragma once

#include "link_faults.h"
#include "sim_board.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace rv::sim {

// Data-log rates the board offers: at the top one a 9-signal stream fills a 921600-baud line.
constexpr int kMinDataLogHz = 1;
constexpr int kMaxDataLogHz = 5500;

struct SimOptions
{
    bool udp = true;
    QHostAddress bindAddress{QStringLiteral("127.0.0.2")};
    quint16 bindPort = 4001;
    bool pty = false;
    QString ptyLink;
    BoardFaults board;
    LinkFaults link;
    std::uint32_t motorFault = 0;  // fault bits the motor powers up with (0 = healthy)
    int dataLogHz = 1000;          // data-log samples per second
    QString flashFile;             // where the board's flash is kept (empty: in memory only)
    bool trace = false;
    bool demo = false;             // start after the host's handshake and follow a speed profile
    std::optional<quint64> seed; // none: a fresh random seed per run
};

// The outcome of reading the command line: run with options, or print a text and exit.
struct ParsedCommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    SimOptions options;
    QString text; // help text, version text or the error message
};

// `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

} // namespace rv::sim
