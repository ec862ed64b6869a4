/*
 * Turns the argument list into a CliOptions value or a usage error, and holds the help text.
 * parseCommandLine walks the arguments once, so options are recognised before or after the
 * command. The first bare word becomes the command, and later bare words become its arguments.
 * Options that take a value consume the next argument through one shared helper. Any validation
 * failure returns at once with the error set and no options.
 */
#include "cli/cli_options.h"

namespace rv::cli {

namespace {

// Accepts zero as well as positive numbers: "0" gives 0, "2.5" gives 2.5, "-1" and "abc" give
// nothing. The negated comparison also turns away NaN, since any comparison with NaN is false.
std::optional<double> parsePositive(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !(v >= 0.0))
        return std::nullopt;
    return v;
}

} // namespace

// One fixed English text. The exit codes listed at its end are the values of ExitCode in
// cli_options.h.
QString usageText()
{
    return QStringLiteral(
        "usage: rotavisor-cli [options] <command> [arguments]\n"
        "\n"
        "options:\n"
        "  --bridge ADDR      network bridge address (default: the saved setting, 127.0.0.2)\n"
        "  --port NAME        serial port name or terminal path (default: the saved selection)\n"
        "  --timeout SECONDS  how long to wait for the link (default 10)\n"
        "  --json             machine-readable output\n"
        "  -v                 debug log on stderr\n"
        "  -h, --help         this text\n"
        "  --version          the program's version\n"
        "\n"
        "commands:\n"
        "  link [--watch SECONDS]   wait for the motor link; with --watch, report link events\n"
        "  status                   identification, parameters and one runtime record\n"
        "  monitor [--seconds N]    a line per runtime record until interrupted\n"
        "  params get               the parameters as the motor holds them\n"
        "  params set ID=VALUE ...  change parameters, store them and write them to the motor\n"
        "  params export            write parameters.json and print its path\n"
        "  params reset             ask the motor for its factory parameters\n"
        "  params snapshot [NAME]   save the motor's parameters as a named snapshot in\n"
        "                           <documents>/Rotavisor/params/ (one is also saved automatically\n"
        "                           before every set, apply, reset, SYNC and firmware update)\n"
        "  params snapshots         the snapshots, newest first; --json: [{\"name\",\"kind\",\"time\"}]\n"
        "  params diff SNAPSHOT | FILE | defaults   the parameters where the motor differs from a\n"
        "                           snapshot, an export or the program's default table (exit 1)\n"
        "  params apply SNAPSHOT | FILE [--only KEY,KEY]  write the differing values, store them,\n"
        "                           read them back; ids this link does not carry are never written,\n"
        "                           a value that does not fit refuses the whole apply; never the\n"
        "                           defaults (factory values come from params reset). Per-motor parameters\n"
        "                           (zero and last position, second-encoder offset, calibration\n"
        "                           results, node ids) are left out unless --only names them;\n"
        "                           --only writes just the keys it names (names or ids)\n"
        "  start | stop | ack | zero  start, stop, acknowledge a fault, set the zero position\n"
        "  run speed RPM | torque NM | position DEG [--ms N]   a ramp to the target\n"
        "  record --seconds N       write the motor's data log into a new CSV file\n"
        "  flash FILE.hex [--verify]  update the firmware through the serial bootloader; --verify\n"
        "                           reads the image back before the board restarts. Without a\n"
        "                           motor link, a board waiting in its bootloader is written\n"
        "                           directly (recovery after a failed update). The motor's\n"
        "                           parameters are saved first to <documents>/Rotavisor/params/\n"
        "                           before-update-<time>.json and compared after the restart;\n"
        "                           --restore-params writes differing ones back. With --json,\n"
        "                           every line is one JSON object: {\"event\":\"progress\",\"step\":...,\n"
        "                           \"percent\":...} as the update goes on, and last\n"
        "                           {\"event\":\"end\",\"outcome\":...,\"exit_code\":...}, the outcome\n"
        "                           restarted, written-not-restarted or failed\n"
        "  flash --rom FILE.hex [--baud N]  write a board started in the chip's own ROM bootloader\n"
        "                           (its boot pin) over a serial port: 8 data bits, even parity,\n"
        "                           1 stop bit at N baud (default 115200); Go starts the image\n"
        "  odrive tree              list a USB driver's endpoints (ids and types), indented by depth\n"
        "  odrive get PATH          read an endpoint, e.g. axis0.encoder.pos_estimate\n"
        "  odrive set PATH VALUE    write an endpoint\n"
        "  odrive call PATH [ARG...] call a function endpoint and print its results\n"
        "\n"
        "exit codes: 0 success, 1 parameters differ (params diff), 2 usage, 3 no link, 4 motor error, 5 file error,\n"
        "  6 image written but the board did not restart (flash; power-cycle it)\n");
}

// A repeated option overwrites its earlier value, so "--timeout 5 --timeout 7" leaves 7. Flags can
// only be switched on, never off.
ParseResult parseCommandLine(const QStringList &arguments)
{
    ParseResult result;
    CliOptions o;
    // A hand-written loop: options may stand before or after the command, and their values are
    // checked here so every command sees clean input.
    auto needValue = [&](int &i, const QString &name) -> std::optional<QString> {
        if (i + 1 >= arguments.size()) {
            result.error = name + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        return arguments.at(++i);
    };
    // Index 0 is the program itself and is never read.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // Help and version return before the command check, so they work without a command, and
        // they win over anything later in the list: "prog status --help" shows help. An error in
        // an earlier argument still wins over them.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            result.helpShown = true;
            return result;
        }
        if (a == QLatin1String("--version")) {
            result.versionShown = true;
            return result;
        }
        if (a == QLatin1String("-v") || a == QLatin1String("--verbose")) {
            o.verbose = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--verify")) {
            o.verify = true;
        } else if (a == QLatin1String("--restore-params")) {
            o.restoreParams = true;
        } else if (a == QLatin1String("--rom")) {
            o.rom = true;
        } else if (a == QLatin1String("--baud")) {
            const auto v = needValue(i, a);
            if (!v)
                return result;
            bool ok = false;
            const int baud = v->toInt(&ok);
            // Both bounds are inclusive. Text that is not a whole number fails toInt and is
            // rejected the same way.
            if (!ok || baud < 1200 || baud > 921600) {
                result.error = QStringLiteral("--baud needs a rate from 1200 to 921600, not \"") + *v + QLatin1Char('"');
                return result;
            }
            o.baud = baud;
        } else if (a == QLatin1String("--only")) {
            const auto v = needValue(i, a);
            if (!v)
                return result;
            // Kept as raw text; it is not split into keys here.
            o.only = *v;
        } else if (a == QLatin1String("--bridge")) {
            const auto v = needValue(i, a);
            if (!v)
                return result;
            o.bridge = *v;
        } else if (a == QLatin1String("--port")) {
            const auto v = needValue(i, a);
            if (!v)
                return result;
            o.port = *v;
        } else if (a == QLatin1String("--timeout") || a == QLatin1String("--watch") || a == QLatin1String("--seconds")) {
            const auto v = needValue(i, a);
            if (!v)
                return result;
            const auto d = parsePositive(*v);
            if (!d) {
                result.error = a + QStringLiteral(" needs a number of seconds, not \"") + *v + QLatin1Char('"');
                return result;
            }
            if (a == QLatin1String("--timeout"))
                o.timeoutSeconds = *d;
            else if (a == QLatin1String("--watch"))
                o.watchSeconds = *d;
            else
                o.seconds = *d;
        } else if (a == QLatin1String("--ms")) {
            const auto v = needValue(i, a);
            if (!v)
                return result;
            bool ok = false;
            const int ms = v->toInt(&ok);
            // Zero is accepted. A negative number or a fraction such as "1.5", which toInt
            // refuses, is rejected.
            if (!ok || ms < 0) {
                result.error = QStringLiteral("--ms needs a whole number of milliseconds, not \"") + *v + QLatin1Char('"');
                return result;
            }
            o.durationMs = ms;
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            result.error = QStringLiteral("unknown option ") + a;
            return result;
        } else if (o.command.isEmpty()) {
            o.command = a;
        } else {
            o.arguments << a;
        }
    }
    // Reached when every argument was an option: "prog --json" gives "no command given".
    if (o.command.isEmpty()) {
        result.error = QStringLiteral("no command given");
        return result;
    }
    // Options are set only on success, so a non-empty error always comes with empty options.
    result.options = o;
    return result;
}

} // namespace rv::cli
