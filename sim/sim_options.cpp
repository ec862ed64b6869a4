/*
 * Turns the simulator's command line into SimOptions, or into a text to print before exiting. A
 * Parser bundles a QCommandLineParser with one QCommandLineOption per switch. parseCommandLine
 * first parses, then answers help and version, then checks each switch in turn. It returns a fresh
 * Fail result at the first bad value, naming the switch. Small helpers read an endpoint, a bounded
 * number and fault bits. Switches not given keep the defaults from SimOptions and BoardFaults.
 */
#include "sim_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace rv::sim {

namespace {

// The options are members so that isSet and value can later be asked with the same objects the
// parser was given.
struct Parser
{
    QCommandLineParser cli;
    QCommandLineOption bind{QStringLiteral("bind"), QStringLiteral("UDP address and port to listen on (default 127.0.0.2:4001)."), QStringLiteral("ADDR:PORT")};
    QCommandLineOption noUdp{QStringLiteral("no-udp"), QStringLiteral("Do not listen on UDP.")};
    QCommandLineOption pty{QStringLiteral("pty"), QStringLiteral("Serve a pseudo-terminal and print its path.")};
    QCommandLineOption ptyLink{QStringLiteral("pty-link"), QStringLiteral("Place a symbolic link to the pseudo-terminal at PATH."), QStringLiteral("PATH")};
    QCommandLineOption dropPings{QStringLiteral("drop-pings"), QStringLiteral("Never answer a PING.")};
    QCommandLineOption silentAfter{QStringLiteral("silent-after"), QStringLiteral("Stop hearing and answering S seconds after start."), QStringLiteral("S")};
    QCommandLineOption silentFor{QStringLiteral("silent-for"), QStringLiteral("Answer again after S seconds of silence."), QStringLiteral("S")};
    QCommandLineOption corruptRate{QStringLiteral("corrupt-rate"), QStringLiteral("Probability (0..1) that an outgoing packet gets one byte changed."), QStringLiteral("P")};
    QCommandLineOption nackEvery{QStringLiteral("nack-every"), QStringLiteral("Answer every Nth host packet with a NACK."), QStringLiteral("N")};
    QCommandLineOption delayMs{QStringLiteral("delay-ms"), QStringLiteral("Send every answer N milliseconds late."), QStringLiteral("N")};
    QCommandLineOption statusCode{QStringLiteral("status-code"), QStringLiteral("Every MCP response carries status N (0..255)."), QStringLiteral("N")};
    QCommandLineOption fault{QStringLiteral("fault"), QStringLiteral("Power up with the drive faulted: BITS (decimal or 0x hex) in the fault register until a fault acknowledge."), QStringLiteral("BITS")};
    QCommandLineOption dataLogHz{QStringLiteral("datalog-hz"), QStringLiteral("Data-log samples per second, 1..5500 (default 1000)."), QStringLiteral("N")};
    QCommandLineOption flashFile{QStringLiteral("flash-file"), QStringLiteral("Keep the board's flash in FILE (read at start, written after every change)."), QStringLiteral("FILE")};
    QCommandLineOption bootloader{QStringLiteral("bootloader"), QStringLiteral("Start in the serial bootloader instead of the motor application.")};
    QCommandLineOption bootloaderFault{QStringLiteral("bootloader-fault"), QStringLiteral("Misbehave during updates: REACTION:STEP[:FROM], REACTION nack or silence, STEP sync, erase, page-list, write-cmd, write-address, write-data, restart, read-cmd, go or go-address. Several at once: repeat the option or separate them with commas (nack:restart,nack:go refuses both ways of starting the image)."), QStringLiteral("FAULT")};
    QCommandLineOption firmwareAfterUpdate{QStringLiteral("firmware-after-update"), QStringLiteral("Report TEXT as the firmware version once an update restarted the board (default: the version it had)."), QStringLiteral("TEXT")};
    QCommandLineOption trace{QStringLiteral("trace"), QStringLiteral("Log every packet in and out (hex) on stderr.")};
    QCommandLineOption demo{QStringLiteral("demo"), QStringLiteral("Demo motion: start the motor once a host has connected and follow a slow speed profile.")};
    QCommandLineOption seed{QStringLiteral("seed"), QStringLiteral("Seed for the fault randomness."), QStringLiteral("N")};

    Parser()
    {
        cli.setApplicationDescription(QStringLiteral("Simulated motor driver board speaking ASPEP/MCP over UDP and a pseudo-terminal."));
        cli.addHelpOption();
        cli.addVersionOption();
        cli.addOptions({bind, noUdp, pty, ptyLink, dropPings, silentAfter, silentFor, corruptRate,
                        nackEvery, delayMs, statusCode, fault, dataLogHz, flashFile, bootloader, bootloaderFault,
                        trace, demo, seed});
        cli.addOption(firmwareAfterUpdate);
    }
};

// Reads "ADDR:PORT" (IPv4 or a bracketed IPv6 address).
bool parseEndpoint(const QString &text, QHostAddress &address, quint16 &port)
{
    // The last colon is used so that colons inside an IPv6 address stay in the host: "[::1]:4001"
    // splits into "[::1]" and "4001". A result of 0 or less rejects both a missing colon and an
    // empty host such as ":4001".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    // The brackets are stripped because QHostAddress::setAddress wants the bare address.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    // Port 0 is refused along with anything above 65535 and any text that is not an unsigned
    // number.
    if (!ok || value == 0 || value > 65535 || !address.setAddress(host))
        return false;
    port = static_cast<quint16>(value);
    return true;
}

bool parseNumber(const QString &text, double low, double high, double &out)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Written as a negated range test so that NaN, for which every comparison is false, is
    // rejected too; infinity fails the upper bound.
    if (!ok || !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

// Decimal, or hexadecimal after "0x" (no octal surprises from a leading zero).
std::optional<quint32> parseBits(const QString &text)
{
    bool ok = false;
    // The prefix is matched case-insensitively: "0x10" and "0X10" give 16, while "010" is read as
    // decimal 10.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    // The text after the prefix must be pure hex digits; a value that does not fit a uint leaves
    // ok false.
    const uint value = hex ? text.mid(2).toUInt(&ok, 16) : text.toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return static_cast<quint32>(value);
}

ParsedCommandLine failure(const QString &message)
{
    ParsedCommandLine result;
    result.action = ParsedCommandLine::Action::Fail;
    result.text = message;
    return result;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    Parser p;
    // Fails on unknown options or options missing their value, with the parser's own message.
    if (!p.cli.parse(arguments))
        return failure(p.cli.errorText());
    ParsedCommandLine result;
    // Help and version win over everything checked below, so "--help --delay-ms x" still prints
    // the help.
    if (p.cli.isSet(QStringLiteral("help")) || p.cli.isSet(QStringLiteral("help-all"))) {
        result.action = ParsedCommandLine::Action::ShowHelp;
        result.text = p.cli.helpText();
        return result;
    }
    if (p.cli.isSet(QStringLiteral("version"))) {
        result.action = ParsedCommandLine::Action::ShowVersion;
        result.text = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
        return result;
    }
    // The simulator takes no positional arguments; only the first stray one is named in the
    // message.
    if (!p.cli.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument: ") + p.cli.positionalArguments().first());

    SimOptions &o = result.options;
    o.udp = !p.cli.isSet(p.noUdp);
    o.pty = p.cli.isSet(p.pty);
    if (p.cli.isSet(p.bind) && !parseEndpoint(p.cli.value(p.bind), o.bindAddress, o.bindPort))
        return failure(QStringLiteral("--bind wants ADDR:PORT, got: ") + p.cli.value(p.bind));
    // A link path is only accepted with --pty and must not be empty.
    if (p.cli.isSet(p.ptyLink)) {
        if (!o.pty)
            return failure(QStringLiteral("--pty-link needs --pty"));
        o.ptyLink = p.cli.value(p.ptyLink);
        if (o.ptyLink.isEmpty())
            return failure(QStringLiteral("--pty-link wants a path"));
    }
    // Checked after both flags are known: at least one transport must be served.
    if (!o.udp && !o.pty)
        return failure(QStringLiteral("nothing to serve: --no-udp without --pty"));

    o.board.dropPings = p.cli.isSet(p.dropPings);
    double number = 0;
    // Seconds may be fractional; the upper bound of 1e9 only keeps the number finite and sane.
    if (p.cli.isSet(p.silentAfter)) {
        if (!parseNumber(p.cli.value(p.silentAfter), 0, 1e9, number))
            return failure(QStringLiteral("--silent-after wants seconds >= 0"));
        o.link.silentAfterS = number;
    }
    if (p.cli.isSet(p.silentFor)) {
        // A silence length means nothing without its start, so --silent-for requires
        // --silent-after.
        if (!p.cli.isSet(p.silentAfter))
            return failure(QStringLiteral("--silent-for needs --silent-after"));
        if (!parseNumber(p.cli.value(p.silentFor), 0, 1e9, number))
            return failure(QStringLiteral("--silent-for wants seconds >= 0"));
        o.link.silentForS = number;
    }
    if (p.cli.isSet(p.corruptRate)) {
        if (!parseNumber(p.cli.value(p.corruptRate), 0, 1, number))
            return failure(QStringLiteral("--corrupt-rate wants a probability 0..1"));
        o.link.corruptRate = number;
    }
    // ok is reused by the integer switches below; each toInt call sets it afresh.
    bool ok = false;
    if (p.cli.isSet(p.nackEvery)) {
        const int n = p.cli.value(p.nackEvery).toInt(&ok);
        // 0 would mean never, which is the default, so the switch needs at least 1.
        if (!ok || n < 1)
            return failure(QStringLiteral("--nack-every wants a count >= 1"));
        o.board.nackEvery = n;
    }
    if (p.cli.isSet(p.delayMs)) {
        const int n = p.cli.value(p.delayMs).toInt(&ok);
        if (!ok || n < 0 || n > 600000)
            return failure(QStringLiteral("--delay-ms wants 0..600000"));
        o.link.delayMs = n;
    }
    if (p.cli.isSet(p.statusCode)) {
        const int n = p.cli.value(p.statusCode).toInt(&ok);
        // Bounded to 0..255 because the status travels in one byte of the MCP response.
        if (!ok || n < 0 || n > 255)
            return failure(QStringLiteral("--status-code wants 0..255"));
        o.board.statusCode = n;
    }
    if (p.cli.isSet(p.fault)) {
        const auto bits = parseBits(p.cli.value(p.fault));
        // Zero is refused because 0 in motorFault means a healthy motor: "--fault 0x0" fails.
        if (!bits || *bits == 0)
            return failure(QStringLiteral("--fault wants non-zero 32-bit fault bits"));
        o.motorFault = *bits;
    }
    if (p.cli.isSet(p.dataLogHz)) {
        const int n = p.cli.value(p.dataLogHz).toInt(&ok);
        // The bounds come from kMinDataLogHz and kMaxDataLogHz.
        if (!ok || n < kMinDataLogHz || n > kMaxDataLogHz)
            return failure(QStringLiteral("--datalog-hz wants 1..5500"));
        o.dataLogHz = n;
    }
    // value() gives an empty string when the switch is absent, which SimOptions reads as flash in
    // memory only.
    o.flashFile = p.cli.value(p.flashFile);
    o.board.startInBootloader = p.cli.isSet(p.bootloader);
    // Repeatable, and each value may list several switches: they all act together.
    for (const QString &value : p.cli.values(p.bootloaderFault)) {
        const auto faults = parseBootloaderFaults(value);
        if (!faults)
            return failure(QStringLiteral("--bootloader-fault wants REACTION:STEP[:FROM][,...], e.g. nack:write-data:3"));
        for (const BootloaderFault &fault : *faults) {
            if (!o.board.bootloaderFault)
                o.board.bootloaderFault = fault;
            else
                o.board.moreBootloaderFaults.push_back(fault);
        }
    }
    // Empty when not given, which BoardFaults reads as keeping the version the board had.
    o.board.firmwareAfterUpdate = p.cli.value(p.firmwareAfterUpdate);
    o.trace = p.cli.isSet(p.trace);
    o.demo = p.cli.isSet(p.demo);
    // Without --seed the optional stays empty, which SimOptions reads as a fresh random seed per
    // run.
    if (p.cli.isSet(p.seed)) {
        const quint64 n = p.cli.value(p.seed).toULongLong(&ok);
        if (!ok)
            return failure(QStringLiteral("--seed wants a non-negative integer"));
        o.seed = n;
    }
    // action is still Run here, carrying the validated options.
    return result;
}

} // namespace rv::sim
