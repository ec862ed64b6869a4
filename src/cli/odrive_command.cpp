// `odrive`: the endpoint tree of a driver connected over USB — list it, read, write and call its
// endpoints by their dotted paths (axis0.controller.input_vel). Only a USB link has a tree, so
// the command waits for one and gives up with "no link" when none comes within --timeout.
#include "cli/cli_session.h"

#include "common/clock.h"
#include "common/number.h"
#include "odrive/endpoint.h"
#include "protocol/motor_control_protocol.h"
#include "protocol/usb_session.h"
#include "transport/endpoint_access.h"
#include "transport/serial_port_driver.h"
#include "transport/usb_transport.h"
#include "transport/usb_worker.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>


namespace rv::cli {

namespace {

enum class Action { Tree, Get, Set, Call };

struct Request
{
    Action action = Action::Tree;
    QString pathText;
    EndpointPath path;
    Number value;                 // set
    Endpoint::Arguments arguments; // call
};

// What a job on the USB thread hands back to be printed.
struct Outcome
{
    QStringList lines;
    QString error;
    int exitCode = kExitOk;
};

std::optional<Request> parseRequest(const QStringList &args, QString &error)
{
    const QString verb = args.value(0);
    Request r;
    // Words after the verb: tree none, get a path, set a path and a value, call a path and any
    // number of arguments.
    bool countOk = false;
    if (verb == QLatin1String("tree")) {
        r.action = Action::Tree;
        countOk = args.size() == 1;
    } else if (verb == QLatin1String("get")) {
        r.action = Action::Get;
        countOk = args.size() == 2;
    } else if (verb == QLatin1String("set")) {
        r.action = Action::Set;
        countOk = args.size() == 3;
    } else if (verb == QLatin1String("call")) {
        r.action = Action::Call;
        countOk = args.size() >= 2;
    }
    if (!countOk) {
        error = QStringLiteral("odrive takes: tree | get PATH | set PATH VALUE | call PATH [ARG...]");
        return std::nullopt;
    }
    if (r.action == Action::Tree)
        return r;
    r.pathText = args.at(1);
    r.path = endpointPath(r.pathText);
    for (const QString &text : args.mid(2)) {
        const auto number = Number::parse(text);
        if (!number) {
            error = QStringLiteral("not a number: \"") + text + QLatin1Char('"');
            return std::nullopt;
        }
        if (r.action == Action::Set)
            r.value = *number;
        else
            r.arguments.push_back(*number);
    }
    return r;
}

void appendTree(const Endpoint &node, int depth, QStringList &lines)
{
    for (const auto &[name, child] : node.children()) {
        QString line = QString(depth * 2, QLatin1Char(' ')) + name;
        if (child->id() != Endpoint::kNoId)
            line += QStringLiteral(" [") + QString::number(child->id()) + QLatin1Char(']');
        line += QLatin1Char(' ') + (child->type().isEmpty() ? QStringLiteral("object") : child->type());
        lines << line;
        appendTree(*child, depth + 1, lines);
    }
}

QJsonValue jsonNumber(const Number &n)
{
    return n.isInteger() ? QJsonValue(static_cast<qint64>(n.toInt())) : QJsonValue(n.toDouble());
}

QString compact(const QJsonValue &value)
{
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Runs on the USB thread.
Outcome perform(UsbTransport &t, const Request &r, bool json)
{
    Outcome out;
    auto fail = [&](const QString &text) {
        out.error = r.pathText + QStringLiteral(": ") + text;
        out.exitCode = kExitMotorError;
        return out;
    };
    if (r.action == Action::Tree) {
        if (json)
            out.lines << compact(t.oGetJson());
        else
            appendTree(t.root(), 0, out.lines);
        return out;
    }
    switch (r.action) {
    case Action::Get: {
        const auto value = readEndpoint(t, r.path);
        if (!value)
            return fail(value.error());
        const Number &n = value.value();
        out.lines << (json ? compact(QJsonObject{{QStringLiteral("path"), r.pathText}, {QStringLiteral("value"), jsonNumber(n)}})
                           : n.toText());
        return out;
    }
    case Action::Set:
        if (const auto written = writeEndpoint(t, r.path, r.value); !written)
            return fail(written.error());
        return out;
    case Action::Call: {
        const auto results = callEndpoint(t, r.path, r.arguments);
        if (!results)
            return fail(results.error());
        QJsonArray array;
        for (const Number &n : results.value()) {
            array.append(jsonNumber(n));
            if (!json)
                out.lines << n.toText();
        }
        if (json)
            out.lines << compact(QJsonObject{{QStringLiteral("path"), r.pathText}, {QStringLiteral("results"), array}});
        return out;
    }
    case Action::Tree:
        break;
    }
    return out;
}

} // namespace

int runOdriveCommand(CliSession &session)
{
    const CliOptions &o = session.options();
    QString error;
    const auto request = parseRequest(o.arguments, error);
    if (!request) {
        CliSession::printError(error);
        return kExitUsage;
    }
    MotorControlProtocol engine(session.uiContext(), session.prefs(), Clock::system(), createSystemSerialPortDriver());

    int exitCode = kExitNoLink;
    bool started = false;
    const bool json = o.json;
    auto start = [&] {
        // A motor on the serial port or the bridge has no endpoint tree: keep waiting for USB.
        if (started || !engine.usbMode())
            return;
        started = true;
        engine.usbSession().worker().post([r = *request, json, &exitCode](UsbTransport &t) {
            const Outcome outcome = perform(t, r, json);
            return UsbWorker::Completion([outcome, &exitCode] {
                for (const QString &line : outcome.lines)
                    CliSession::printLine(line);
                if (!outcome.error.isEmpty())
                    CliSession::printError(outcome.error);
                exitCode = outcome.exitCode;
                QCoreApplication::quit();
            });
        });
    };
    engine.setCallbacks(start, {}, {}, {}, {}, {});

    QTimer::singleShot(static_cast<int>(o.timeoutSeconds * 1000.0), [&] {
        if (started)
            return; // the job is under way; it ends the run itself
        CliSession::printError(QStringLiteral("no USB link within %1 s").arg(o.timeoutSeconds));
        CliSession::printUsbAccessProblems();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return exitCode;
}

} // namespace rv::cli
