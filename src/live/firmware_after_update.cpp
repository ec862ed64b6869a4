/*
 * Follows a board after a firmware update: it compares the firmware version reported now with the
 * one known before, compares the motor's parameters with a file saved before the update, and can
 * write the differing values back. The Motor's identificationRead and parametersRead signals feed
 * both comparisons, while the ParameterRestore's signals re-emit changed or, after its read-back,
 * run the parameter comparison again. Every state change emits changed, and the firmware_text
 * functions turn the current state into localised lines and table heads for the page.
 */
#include "live/firmware_after_update.h"

#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "motor/parameter_safeguard.h"

#include <QFileInfo>

namespace rv {

namespace {

// The manufacture entry whose text is taken as the new firmware version.
constexpr int kFirmwareVersionKey = 33;

} // namespace

// An empty savedFile means nothing was saved, so the parameters stay NotSaved and no comparison
// runs; otherwise they wait for the first complete read.
FirmwareAfterUpdate::FirmwareAfterUpdate(Motor &motor, std::optional<QString> oldVersion, QString savedFile,
                                         QObject *parent)
    : QObject(parent),
      m_motor(&motor),
      m_oldVersion(std::move(oldVersion)),
      m_savedFile(std::move(savedFile)),
      m_parameters(m_savedFile.isEmpty() ? Parameters::NotSaved : Parameters::Waiting),
      m_restore(motor)
{
    // Only reads that come after the update count: the Motor forgot the earlier ones when the
    // update ended well, so the next complete ones are the new firmware's.
    connect(&motor, &Motor::identificationRead, this, &FirmwareAfterUpdate::onIdentification);
    connect(&motor, &Motor::parametersRead, this, &FirmwareAfterUpdate::onParametersRead);
    connect(&m_restore, &ParameterRestore::written, this, [this] { emit changed(); });
    connect(&m_restore, &ParameterRestore::linkLost, this, [this] { emit changed(); });
    connect(&m_restore, &ParameterRestore::readBack, this, [this] { compare(); });
}

// Example: before " 1.2 " and now "1.2" give Same; without now the result is Waiting even when
// before is known.
FirmwareAfterUpdate::Version compareFirmwareVersions(const std::optional<QString> &before,
                                                     const std::optional<QString> &now)
{
    if (!now)
        return FirmwareAfterUpdate::Version::Waiting;
    if (!before)
        return FirmwareAfterUpdate::Version::NewOnly;
    // Compared as the board sends them: a version that differs only in padding is the same
    // firmware to a technician.
    return before->trimmed() == now->trimmed() ? FirmwareAfterUpdate::Version::Same
                                               : FirmwareAfterUpdate::Version::Changed;
}

FirmwareAfterUpdate::Version FirmwareAfterUpdate::version() const
{
    return compareFirmwareVersions(m_oldVersion, m_newVersion);
}

void FirmwareAfterUpdate::onIdentification()
{
    // Only the first identification read on this link sets the version; later reads return here,
    // so the version shown never changes.
    if (m_newVersion || !m_motor || !m_motor->identificationReadOnThisLink())
        return;
    // A missing entry gives an empty string, which still ends Waiting.
    m_newVersion = m_motor->manufacture().get(kFirmwareVersionKey) ? *m_motor->manufacture().get(kFirmwareVersionKey) : QString();
    DebugLogger::i(QStringLiteral("firmware after the update: ") + m_oldVersion.value_or(QStringLiteral("?"))
                   + QStringLiteral(" -> ") + *m_newVersion);
    emit changed();
}

void FirmwareAfterUpdate::onParametersRead()
{
    // The first comparison runs only while Waiting, once the motor is ready and its parameters
    // were read on this link; later ones come from the restore's read-back.
    if (m_parameters != Parameters::Waiting || !m_motor || !m_motor->ready() || !m_motor->parametersReadOnThisLink())
        return;
    compare();
}

void FirmwareAfterUpdate::compare()
{
    if (!m_motor)
        return;
    QString error;
    // The file is read again on each comparison, so a comparison after a restore uses the saved
    // values afresh.
    const std::optional<ParameterSet> saved = readParameterFile(m_savedFile, &error);
    if (!saved) {
        m_parameters = Parameters::Unreadable;
        m_fileProblem = error;
        // An unreadable file also drops the earlier differences, so no stale rows stay behind.
        m_differences.clear();
        DebugLogger::w(QStringLiteral("parameters after the update not compared: ") + error);
        emit changed();
        return;
    }
    m_differences = compareMotorWithFile(*m_motor, *saved).differences;
    m_parameters = m_differences.empty() ? Parameters::Same : Parameters::Differ;
    DebugLogger::i(QStringLiteral("parameters after the update: %1 differ from ").arg(m_differences.size())
                   + m_savedFile);
    emit changed();
}

bool FirmwareAfterUpdate::restore()
{
    // Refused unless there are differences and no restore is running; a start that fails leaves
    // restoreStarted as it was.
    if (m_parameters != Parameters::Differ || restoring())
        return false;
    if (!m_restore.start(m_differences))
        return false;
    m_restoreStarted = true;
    emit changed();
    return true;
}

bool FirmwareAfterUpdate::restoring() const
{
    return m_restore.stage() == ParameterRestore::Stage::Writing
           || m_restore.stage() == ParameterRestore::Stage::ReadingBack;
}

namespace firmware_text {

QString versionLine(const FirmwareAfterUpdate &after, const UiContext &ui)
{
    return versionLine(after.oldVersion(), after.newVersion(), ui);
}

QString versionLine(const std::optional<QString> &before, const std::optional<QString> &now, const UiContext &ui)
{
    switch (compareFirmwareVersions(before, now)) {
    case FirmwareAfterUpdate::Version::Waiting:
        return ui.pick("正在读取电路板的固件版本…", "Reading the board's firmware version…");
    case FirmwareAfterUpdate::Version::NewOnly:
        // NewOnly: no version is known from before, so only the new one is shown.
        return ui.pick("固件：", "Firmware: ") + *now;
    case FirmwareAfterUpdate::Version::Changed:
        return ui.pick("固件：", "Firmware: ") + *before + QStringLiteral(" → ") + *now;
    case FirmwareAfterUpdate::Version::Same:
        // Same is the case versionWarns flags: the board reports the version it had before the
        // update.
        return ui.pick("电路板仍报告固件 %1 —— 可能仍在运行旧固件",
                    "The board still reports firmware %1 — the old firmware may still be running")
            .arg(*now);
    }
    return {};
}

bool versionWarns(const FirmwareAfterUpdate &after)
{
    return after.version() == FirmwareAfterUpdate::Version::Same;
}

QString parametersLine(const FirmwareAfterUpdate &after, const UiContext &ui)
{
    // Only the file name is shown, not its directory.
    const QString file = QFileInfo(after.savedFile()).fileName();
    switch (after.parameters()) {
    case FirmwareAfterUpdate::Parameters::NotSaved:
        return {};
    case FirmwareAfterUpdate::Parameters::Waiting:
        return ui.pick("正在读取电机参数，与升级前保存的 %1 比较…",
                    "Reading the motor's parameters to compare them with %1, saved before the update…")
            .arg(file);
    case FirmwareAfterUpdate::Parameters::Same:
        return ui.pick("参数与升级前相同（已保存在 %1）", "The parameters are as before the update (saved in %1)")
            .arg(file);
    case FirmwareAfterUpdate::Parameters::Differ:
        return ui.pick("%1 个参数与升级前不同（升级前的值保存在 %2）：",
                    "%1 parameters differ from before the update (the values before are in %2):")
            .arg(after.differences().size())
            .arg(file);
    case FirmwareAfterUpdate::Parameters::Unreadable:
        return ui.pick("无法读取升级前保存的参数文件：", "The parameters saved before the update cannot be read: ")
               + after.fileProblem();
    }
    return {};
}

QString restoreLine(const FirmwareAfterUpdate &after, const UiContext &ui)
{
    // No line until restore() has started a run, whatever stage the restore object is in.
    if (!after.restoreStarted())
        return {};
    const ParameterRestore &r = after.restoreRun();
    switch (r.stage()) {
    case ParameterRestore::Stage::Idle:
        return {};
    case ParameterRestore::Stage::Writing:
        return ui.pick("正在写入升级前的参数…", "Writing the parameters from before the update…");
    case ParameterRestore::Stage::ReadingBack:
        return ui.pick("电机已接受，正在读回…", "The motor accepted them; reading them back…");
    case ParameterRestore::Stage::Done:
        if (r.refused().empty())
            return ui.pick("已恢复：读回的参数与升级前相同", "Restored: the motor holds the values from before the update");
        return ui.pick("电机未保留 %1 个参数（见上表）", "The motor did not keep %1 of them (see the rows above)")
            .arg(r.refused().size());
    case ParameterRestore::Stage::Failed:
        // No write status means the motor did not answer or the link went away; a status means the
        // motor refused the values.
        if (!r.writeStatus())
            return ui.pick("恢复失败：电机没有响应或连接已断开", "Restore failed: the motor did not answer or the link went away");
        return ui.pick("恢复失败：电机拒绝了这些参数（状态 %1）", "Restore failed: the motor refused the values (status %1)")
            .arg(*r.writeStatus());
    }
    return {};
}

QString restoreLabel(const UiContext &ui)
{
    return ui.pick("恢复", "Restore");
}

QStringList differenceHeads(const UiContext &ui)
{
    // Column heads of the differences table, in the order parameter, value before, value now.
    return ui.isChinese() ? QStringList{QStringLiteral("参数"), QStringLiteral("升级前"), QStringLiteral("现在")}
                          : QStringList{QStringLiteral("Parameter"), QStringLiteral("Before"), QStringLiteral("Now")};
}

} // namespace firmware_text

} // namespace rv
