// rotavisor-motor-sim: a simulated motor driver board for trying the program without hardware
// and for testing it against the exact wire formats.
#include "demo_profile.h"
#include "packet_egress.h"
#include "pty_front_end.h"
#include "common/quit_on_signals.h"
#include "sim_motor.h"
#include "sim_options.h"
#include "udp_front_end.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The model steps in 1 ms of sim time whatever the tick; the timer only lets it catch up with the
// clock, so a coarser tick just sends data-log packets in slightly larger bursts.
constexpr int kClockTickMs = 2;

// Readiness lines are read by scripts and tests waiting for the sim: one line, flushed at once.
void announce(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void complain(const QString &line)
{
    std::fputs(("rotavisor-motor-sim: " + line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rotavisor-motor-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    const rv::sim::ParsedCommandLine parsed = rv::sim::parseCommandLine(QCoreApplication::arguments());
    switch (parsed.action) {
    case rv::sim::ParsedCommandLine::Action::ShowHelp:
    case rv::sim::ParsedCommandLine::Action::ShowVersion:
        announce(parsed.text);
        return 0;
    case rv::sim::ParsedCommandLine::Action::Fail:
        complain(parsed.text + QStringLiteral(" (see --help)"));
        return 2;
    case rv::sim::ParsedCommandLine::Action::Run:
        break;
    }
    const rv::sim::SimOptions &options = parsed.options;

    rv::QuitOnSignals quitOnSignals;
    const quint64 seed = options.seed.value_or(QRandomGenerator::system()->generate64());
    // Declared before the front ends so it outlives the answers they queue in it.
    rv::sim::PacketEgress egress(options.link, seed, options.trace);
    if (options.trace)
        complain(QStringLiteral("seed ") + QString::number(seed));
    QString error;
    rv::sim::SimMotor motor;
    motor.setDataLogRate(options.dataLogHz);
    if (options.motorFault != 0)
        motor.raiseFault(options.motorFault);
    if (!options.flashFile.isEmpty() && !motor.flash().setFlashFile(options.flashFile, &error)) {
        complain(QStringLiteral("cannot use the flash file: ") + error);
        return 1;
    }

    std::unique_ptr<rv::sim::UdpFrontEnd> udp;
    std::unique_ptr<rv::sim::PtyFrontEnd> pty;
    if (options.udp) {
        udp = std::make_unique<rv::sim::UdpFrontEnd>(motor, options.board, egress);
        if (!udp->listen(options.bindAddress, options.bindPort, &error)) {
            complain(QStringLiteral("cannot listen on UDP: ") + error);
            return 1;
        }
        announce(QStringLiteral("udp: ") + udp->endpointText());
    }
    if (options.pty) {
        pty = std::make_unique<rv::sim::PtyFrontEnd>(motor, options.board, egress);
        if (!pty->open(&error) || (!options.ptyLink.isEmpty() && !pty->placeLink(options.ptyLink, &error))) {
            complain(QStringLiteral("cannot serve a pseudo-terminal: ") + error);
            return 1;
        }
        announce(QStringLiteral("pty: ") + pty->slavePath());
    }

    rv::sim::DemoProfile demo(motor);
    if (options.demo) {
        const auto onHandshake = [&demo](std::int64_t nowMs) { demo.hostConnected(nowMs); };
        if (udp)
            udp->board().setHandshakeListener(onHandshake);
        if (pty)
            pty->board().setHandshakeListener(onHandshake);
    }

    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        const std::int64_t now = egress.nowMs();
        motor.advance(now);
        if (options.demo)
            demo.advance(now);
    });
    clock.start(kClockTickMs);
    return QCoreApplication::exec();
}
