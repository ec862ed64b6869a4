#pragma once

#include "link_faults.h"
#include "sim_board.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace rv::sim {

struct SimOptions
{
    bool udp = true;
    QHostAddress bindAddress{QStringLiteral("127.0.0.2")};
    quint16 bindPort = 4001;
    bool pty = false;
    QString ptyLink;
    BoardFaults board;
    LinkFaults link;
    bool trace = false;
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
