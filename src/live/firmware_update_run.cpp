/*
 * Follows one firmware update for a progress view. start saves the motor's parameters unless the
 * board waits in a bootloader, records the run's state, and hands the file to
 * Motor::updateFirmware with a callback that feeds each progress report to observe. observe folds
 * each report into m_progress and keeps the last step that was not an end. On success it creates a
 * FirmwareAfterUpdate and forwards its changed signal. The firmware_text functions turn progress,
 * failures and save problems into the view's lines.
 */
#include "live/firmware_update_run.h"

#include "common/documents.h"
#include "live/firmware_after_update.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "motor/parameter_safeguard.h"

#include <cmath>

namespace rv {

// A QPointer, so a Motor destroyed while this run lives reads as null in start and observe.
FirmwareUpdateRun::FirmwareUpdateRun(Motor &motor, QObject *parent) : QObject(parent), m_motor(&motor) {}

bool FirmwareUpdateRun::start(const QString &path, bool boardInBootloader, bool romBootloader)
{
    FirmwareStartRequest request;
    request.path = path;
    request.boardInBootloader = boardInBootloader;
    request.romBootloader = romBootloader;
    request.verify = m_verify;
    // Only whether the text is empty matters here, so the message and its language are dropped;
    // verify takes the value of the last run started, false at first.
    return start(request, UiContext(false)).isEmpty();
}

QString FirmwareUpdateRun::start(const FirmwareStartRequest &request, const UiContext &ui)
{
    // Refused with nothing sent while this run is active, when the Motor is gone, or when the
    // Motor reports an update of its own.
    if (m_running || !m_motor || m_motor->updatingFirmware())
        return ui.isChinese() ? QStringLiteral("升级已在进行中") : QStringLiteral("An update is running already");
    Motor &motor = *m_motor;
    QString saved;
    std::optional<QString> oldVersion;
    // Recovery runs skip both the save and the old version, so savedParameters stays "" and the
    // old version stays unknown.
    if (!request.boardInBootloader && !request.romBootloader) {
        // The file is the only way back to the motor's settings should the new firmware lose
        // them: without it, no update.
        const SavedParameters result = saveMotorParametersBeforeUpdate(
            motor, request.documents.isEmpty() ? documentsPath() : request.documents,
            request.now.isValid() ? request.now : QDateTime::currentDateTime());
        if (!result.ok()) {
            DebugLogger::w(QStringLiteral("firmware update of ") + request.path + QStringLiteral(" not started: ")
                           + result.text());
            return firmware_text::saveProblem(result, ui);
        }
        DebugLogger::i(result.text());
        saved = result.path;
        const QString *version = motor.manufacture().get(33);
        // The version is kept only when this link read the identification, so a value left from an
        // earlier link is not taken as the version before.
        if (motor.identificationReadOnThisLink() && version)
            oldVersion = *version;
    }

    m_path = request.path;
    m_running = true;
    m_ended = false;
    m_recovering = request.boardInBootloader || request.romBootloader;
    m_verify = request.verify;
    m_oldVersion = oldVersion;
    m_savedParameters = saved;
    // The previous run's comparison is removed with deleteLater, since it may still be inside one
    // of its own signals.
    if (m_after) {
        m_after->deleteLater();
        m_after = nullptr;
    }
    m_progress = FirmwareProgress{};
    m_lastWorkingStep = FirmwareStep::CheckingFile;
    // Emitted before updateFirmware, so the view shows CheckingFile before the first report
    // arrives.
    emit changed();

    FirmwareUpdateOptions options;
    // The updater gets one mode only: with romBootloader set, boardInBootloader is passed as
    // false, while m_recovering stays true for either.
    options.boardInBootloader = request.boardInBootloader && !request.romBootloader;
    options.romBootloader = request.romBootloader;
    options.verify = request.verify;
    // Reports that arrive after this run is destroyed are dropped.
    QPointer<FirmwareUpdateRun> self(this);
    motor.updateFirmware(
        request.path,
        [self](const FirmwareProgress &report) {
            if (self)
                self->observe(report);
        },
        options);
    return {};
}

bool FirmwareUpdateRun::boardLeftInBootloader() const
{
    if (!m_ended || m_progress.step != FirmwareStep::Failed)
        return false;
    // Only a board that answered in its bootloader during this run is known to wait there: its
    // sync was acknowledged, so the erase began. An open port, or a bound socket with no bridge
    // behind it, proves nothing; a board that never answered is reached again through the
    // "no motor answers" question of UPDATE.
    return m_lastWorkingStep >= FirmwareStep::Erasing;
}

void FirmwareUpdateRun::observe(const FirmwareProgress &report)
{
    const bool end = report.step == FirmwareStep::Succeeded || report.step == FirmwareStep::Failed
                     || report.step == FirmwareStep::WrittenNotRestarted;
    // For Writing followed by Failed, lastWorkingStep stays Writing; outcome names it and
    // boardLeftInBootloader compares it with Erasing.
    if (!end)
        m_lastWorkingStep = report.step;
    // Figures of the step that moved the bytes stay on screen after it (a last "100 %" report
    // carries no speed).
    const FirmwareProgress before = m_progress;
    m_progress = report;
    // Writing at 11.3 KiB/s followed by Restarting with 0 keeps 11.3 KiB/s on screen.
    if (end || report.step == FirmwareStep::Restarting)
        m_progress.bytesPerSecond = report.bytesPerSecond > 0 ? report.bytesPerSecond : before.bytesPerSecond;
    if (report.step == FirmwareStep::Failed) {
        // Where it stopped: the failure report itself carries no figures.
        m_progress.percent = before.percent;
        m_progress.bytesDone = before.bytesDone;
        // The total is taken from the failure report only when it carries one.
        m_progress.bytesTotal = report.bytesTotal > 0 ? report.bytesTotal : before.bytesTotal;
    }
    m_running = !end;
    m_ended = end;
    // !m_after keeps a repeated Succeeded report from creating a second comparison; it is parented
    // to this run.
    if (report.step == FirmwareStep::Succeeded && m_motor && !m_after) {
        m_after = new FirmwareAfterUpdate(*m_motor, m_oldVersion, m_savedParameters, this);
        connect(m_after, &FirmwareAfterUpdate::changed, this, &FirmwareUpdateRun::changed);
    }
    emit changed();
    // finished comes after changed, so its listeners see the final progress and state.
    if (end)
        emit finished(report.step == FirmwareStep::Succeeded);
}

namespace firmware_text {

namespace {

QString duration(double seconds, const UiContext &ui)
{
    // Rounded up and never negative: 0.2 s shows as 1 s, and -3 s as 0 s.
    const int s = static_cast<int>(std::ceil(std::max(0.0, seconds)));
    if (s < 60)
        return ui.isChinese() ? QStringLiteral("剩余 %1 秒").arg(s) : QStringLiteral("%1 s left").arg(s);
    // Minutes and zero-padded seconds: 75 s gives "1:15 left", 65 s gives "1:05 left".
    return ui.isChinese() ? QStringLiteral("剩余 %1 分 %2 秒").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'))
                          : QStringLiteral("%1:%2 left").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString stepName(FirmwareStep step, const UiContext &ui)
{
    switch (step) {
    case FirmwareStep::CheckingFile:
        return ui.pick("检查文件", "Checking the file");
    case FirmwareStep::EnteringBootloader:
        return ui.pick("进入引导程序", "Entering the bootloader");
    case FirmwareStep::Erasing:
        return ui.pick("擦除", "Erasing");
    case FirmwareStep::Writing:
        return ui.pick("写入", "Writing");
    case FirmwareStep::Verifying:
        return ui.pick("校验", "Verifying");
    case FirmwareStep::Restarting:
        return ui.pick("重启", "Restarting");
    case FirmwareStep::Succeeded:
        return ui.pick("升级完成", "Update finished");
    case FirmwareStep::Failed:
        return ui.pick("升级失败", "Update failed");
    case FirmwareStep::WrittenNotRestarted:
        return ui.pick("已写入，未重启", "Written, not restarted");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString figures(const FirmwareProgress &progress, const UiContext &ui)
{
    // Whole percent: 41.6 shows as "42 %".
    QString text = QString::number(progress.percent, 'f', 0) + QStringLiteral(" %");
    const bool moving = progress.step == FirmwareStep::Writing || progress.step == FirmwareStep::Verifying;
    const bool ended = progress.step == FirmwareStep::Succeeded || progress.step == FirmwareStep::Failed;
    // Byte counts show while bytes move, or after Succeeded or Failed once some were done;
    // WrittenNotRestarted shows none.
    if (progress.bytesTotal > 0 && (moving || (ended && progress.bytesDone > 0)))
        text += QStringLiteral(" · %1 / %2 B").arg(progress.bytesDone).arg(progress.bytesTotal);
    // 11571 B/s gives "11.3 KiB/s".
    if (progress.bytesPerSecond > 0)
        text += QStringLiteral(" · ") + QString::number(progress.bytesPerSecond / 1024.0, 'f', 1)
                + QStringLiteral(" KiB/s");
    // A negative secondsLeft adds no time text.
    if (moving && progress.secondsLeft >= 0)
        text += QStringLiteral(" · ") + duration(progress.secondsLeft, ui);
    return text;
}

QString saveProblem(const SavedParameters &saved, const UiContext &ui)
{
    switch (saved.problem) {
    case SavedParameters::Problem::None:
        return {};
    case SavedParameters::Problem::NotRead:
        return ui.pick("电机参数尚未读取，无法在升级前保存。请等待参数读取完成后再试。",
                    "The motor's parameters have not been read yet, so they cannot be saved before the update. "
                    "Wait until they are read and try again.");
    case SavedParameters::Problem::NoFolder:
    case SavedParameters::Problem::NotWritten:
        // The detail is added in parentheses only when it is not empty.
        return ui.pick("无法保存升级前的参数，升级未开始：", "The parameters could not be saved, so the update did not start: ")
               + saved.path + (saved.detail.isEmpty() ? QString() : QStringLiteral(" (") + saved.detail + QLatin1Char(')'));
    }
    return {};
}

QString outcome(const FirmwareProgress &progress, FirmwareStep failedStep, const UiContext &ui)
{
    switch (progress.step) {
    case FirmwareStep::Succeeded:
        return ui.pick("升级完成，电机已重新连接", "Update finished; the motor answers again");
    case FirmwareStep::WrittenNotRestarted:
        return ui.pick("固件已写入，但电路板没有重启（请断电重启）",
                    "The image is written, but the board did not restart (power-cycle it)");
    case FirmwareStep::Failed: {
        // In English the step name is lower-cased to read "Failed while writing".
        const QString when = ui.isChinese() ? QStringLiteral("在“%1”时失败").arg(stepName(failedStep, ui))
                                            : QStringLiteral("Failed while %1").arg(stepName(failedStep, ui).toLower());
        return progress.message.isEmpty() ? when : when + QStringLiteral(": ") + ui.reason(progress.message);
    }
    default:
        // Steps still in progress have no outcome text.
        return {};
    }
}

} // namespace firmware_text

} // namespace rv
