/*
 * Turns the firmware update's progress reports into one JSON line each on stdout, printing nothing
 * when disabled. progress drops most reports and prints a line only on a new step, a rise of at
 * least ten points within a step, or the first time a step reaches 100. End-step reports print
 * nothing; progress only keeps their message. end prints the closing line, using the outcome
 * stored by ended (failed if none) and either the message passed in or that stored reason.
 */
#include "cli/flash_json.h"

#include "cli/cli_session.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace rv::cli {

namespace {

// The rise in percentage points, within one step, that earns another progress line.
constexpr double kPercentStep = 10.0;

// To `decimals` places, as the nearest double to the decimal (3.3, not 3.3000000000000003).
double rounded(double value, int decimals)
{
    // For example, 42.456 to 2 places scales by 100 to 4245.6, which rounds to 4246 and divides
    // back to 42.46.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

void printObject(const QJsonObject &o)
{
    CliSession::printLine(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

bool isEnd(FirmwareStep step)
{
    // The steps that close an update; their reports carry the reason instead of progress.
    return step == FirmwareStep::Succeeded || step == FirmwareStep::Failed || step == FirmwareStep::WrittenNotRestarted;
}

} // namespace

QString flashStepWord(FirmwareStep step)
{
    switch (step) {
    case FirmwareStep::CheckingFile:
        return QStringLiteral("checking-file");
    case FirmwareStep::EnteringBootloader:
        return QStringLiteral("entering-bootloader");
    case FirmwareStep::Erasing:
        return QStringLiteral("erasing");
    case FirmwareStep::Writing:
        return QStringLiteral("writing");
    case FirmwareStep::Verifying:
        return QStringLiteral("verifying");
    case FirmwareStep::Restarting:
        return QStringLiteral("restarting");
    case FirmwareStep::Succeeded:
        // A successful update is reported by what happened last: the device restarted.
        return QStringLiteral("restarted");
    case FirmwareStep::Failed:
        return QStringLiteral("failed");
    case FirmwareStep::WrittenNotRestarted:
        return QStringLiteral("written-not-restarted");
    }
    // Reached only for a value outside the listed steps, which is then shown as a failure.
    return QStringLiteral("failed");
}

void FlashJsonLines::progress(const FirmwareProgress &p)
{
    if (!m_enabled)
        return;
    // Only the reason is kept here, so a later end() can print it when called without its own
    // message.
    if (isEnd(p.step)) {
        m_endReason = p.message;
        return;
    }
    const bool newStep = m_shownStep != p.step;
    // m_shownStep starts empty, so the first report always prints. Within a step, from 40 shown,
    // 48.5 is skipped and 50 prints. The last clause still prints a jump from 95 to 100, so a
    // step's completion is never hidden.
    if (!newStep && p.percent - m_shownPercent < kPercentStep && !(p.percent >= 100.0 && m_shownPercent < 100.0))
        return;
    m_shownStep = p.step;
    m_shownPercent = p.percent;
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("progress")},
                  {QStringLiteral("step"), flashStepWord(p.step)},
                  {QStringLiteral("percent"), rounded(p.percent, 2)}};
    // Byte counts appear only once the total is known.
    if (p.bytesTotal > 0) {
        o.insert(QStringLiteral("bytes_done"), p.bytesDone);
        o.insert(QStringLiteral("bytes_total"), p.bytesTotal);
    }
    if (p.bytesPerSecond > 0)
        o.insert(QStringLiteral("bytes_per_second"), std::round(p.bytesPerSecond));
    // A negative time left means it is not known yet.
    if (p.secondsLeft >= 0)
        o.insert(QStringLiteral("seconds_left"), rounded(p.secondsLeft, 1));
    printObject(o);
}

void FlashJsonLines::end(int exitCode, const QString &message)
{
    if (!m_enabled)
        return;
    const FirmwareStep outcome = m_outcome.value_or(FirmwareStep::Failed);
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("end")},
                  {QStringLiteral("outcome"), flashStepWord(outcome)},
                  {QStringLiteral("exit_code"), exitCode}};
    // A message passed by the caller wins over the reason kept from the observer. A success line
    // never carries a message.
    const QString why = message.isEmpty() ? m_endReason : message;
    if (outcome != FirmwareStep::Succeeded && !why.isEmpty())
        o.insert(QStringLiteral("message"), why);
    printObject(o);
}

} // namespace rv::cli
