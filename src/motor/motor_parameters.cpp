// Writing the parameter set to the motor, the factory reset, and the export to a file.
#include "motor/motor.h"

#include "common/platform_services.h"
#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "motor/motor_ui.h"
#include "motor/parameter_snapshots.h"
#include "protocol/motor_control_protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace rv {

namespace {

// "<documents>/Rotavisor/parameters.json", with the separator the documents path itself uses.
QString parametersFilePath(const QString &documents)
{
    const QChar sep = documents.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return documents + sep + QStringLiteral("Rotavisor") + sep + QStringLiteral("parameters.json");
}

// Replaces the file's content in one step: a crash mid-write leaves the old file, never half a one.
bool writeWholeFile(const QString &path, const QByteArray &content, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder ") + QFileInfo(path).absolutePath();
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

void Motor::updateParametesInPrefs()
{
    DebugLogger::d(QStringLiteral("updateParametesInPrefs()"));
    storeParametersToPrefs(m_parameters, m_prefs, usbMode());
}

bool Motor::snapshotBeforeWrite(const QString &command, const QString &reason)
{
    const ParameterSnapshots store(m_platform.documentsPath());
    // The same values as the newest automatic snapshot of this motor need no second file: fifty
    // SYNCs in a row must not push the last different setup out of the kept ones.
    if (const auto same = store.newestAutomaticHolding(valuesReadOnLink(m_retrievedParameters, usbMode()),
                                                       snapshotSourceOf(*this))) {
        DebugLogger::i(QStringLiteral("parameter snapshot before ") + reason + QStringLiteral(": unchanged since ")
                       + same->name);
        return true;
    }
    QString error;
    if (const auto taken = store.take(*this, SnapshotKind::Automatic, reason, &error)) {
        DebugLogger::i(QStringLiteral("parameter snapshot before ") + reason + QStringLiteral(": ") + taken->path);
        return true;
    }
    // Without the way back the write does not happen: a known-good setup is worth more than a click.
    m_ui.errorToast(local(QStringLiteral("无法保存参数快照, 未发送任何内容")));
    DebugLogger::w(command + QStringLiteral(" refused: no parameter snapshot could be saved: ") + error);
    reportOutcome(command, std::nullopt);
    return false;
}

void Motor::updateParameters(const QString &snapshotReason)
{
    DebugLogger::d(QStringLiteral("updateParameters()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    if (!m_readThisLink) {
        // Until this link's first complete read the set holds defaults or another link's values,
        // and the change set measured against no read would send all of them.
        const QString text = local(QStringLiteral("尚未读取电机参数, 无法同步"));
        m_ui.errorToast(text);
        DebugLogger::w(QStringLiteral("updateParameters() refused: the parameters of this link have not been read yet"));
        reportOutcome(QStringLiteral("updateParameters"), std::nullopt);
        return;
    }
    if (!snapshotBeforeWrite(QStringLiteral("updateParameters"), snapshotReason))
        return;
    // Sent even when empty: the motor's answer is what tells the user the set is in sync.
    const ParameterSet changes = changeSet(m_parameters, m_retrievedParameters, usbMode());
    const auto send = [this, changes](ResponseHandler handler) { m_mcp->cmdUserSetConfigs(changes, std::move(handler)); };
    m_userCommands.submit(QStringLiteral("updateParameters"), send, [this](const QByteArray &reply) {
        if (reply.isEmpty()) {
            DebugLogger::i(QStringLiteral("updateParameters() timeout"));
            reportOutcome(QStringLiteral("updateParameters"), std::nullopt);
            return;
        }
        const int code = static_cast<quint8>(reply.front());
        if (code != 0) {
            _onError(code, local(QStringLiteral("更新参数到电机出错, 请重启APP再试一次!")));
        } else {
            m_ui.successToast(local(QStringLiteral("参数更新成功")));
            m_ready = false; // read the whole set back, so the pages show what the motor took
        }
        DebugLogger::i(QStringLiteral("updateParameters()=") + QString::number(code));
        reportOutcome(QStringLiteral("updateParameters"), code);
    });
}

void Motor::resetParameters()
{
    DebugLogger::d(QStringLiteral("resetParameters()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    if (!m_readThisLink) {
        // The reset wipes the motor's setup; before this link's first complete read there is
        // nothing to keep a snapshot of, so nothing to come back to.
        m_ui.errorToast(local(QStringLiteral("尚未读取电机参数, 无法重置")));
        DebugLogger::w(QStringLiteral("resetParameters() refused: the parameters of this link have not been read yet"));
        reportOutcome(QStringLiteral("resetParameters"), std::nullopt);
        return;
    }
    if (!snapshotBeforeWrite(QStringLiteral("resetParameters"), QStringLiteral("reset")))
        return;
    const auto send = [this](ResponseHandler handler) { m_mcp->cmdUserResetConfig(std::move(handler)); };
    m_userCommands.submit(QStringLiteral("resetParameters"), send, [this](const QByteArray &reply) {
        if (reply.isEmpty()) {
            DebugLogger::i(QStringLiteral("resetParameters() timeout"));
            reportOutcome(QStringLiteral("resetParameters"), std::nullopt);
            return;
        }
        const int code = static_cast<quint8>(reply.front());
        reportOutcome(QStringLiteral("resetParameters"), code);
        if (code != 0) {
            _onError(code, local(QStringLiteral("参数重置出错")));
            return;
        }
        m_ui.successToast(local(QStringLiteral("参数重置成功")));
        m_ready = false;
    });
}

void Motor::shareParameters()
{
    DebugLogger::d(QStringLiteral("shareParameters()"));
    const QString path = parametersFilePath(m_platform.documentsPath());
    QString error;
    if (!writeWholeFile(path, exportText(m_parameters).toUtf8(), &error)) {
        DebugLogger::e(QStringLiteral("Error encountered while writing parameters file(") + path
                       + QStringLiteral("), error: ") + error);
        return;
    }
    m_ui.warningToast(local(QStringLiteral("文件位于下述位置：")) + path);
    m_platform.shareFiles({path}, QStringLiteral("Share parameters file"), [path](bool ok, const QString &shareError) {
        if (ok)
            DebugLogger::i(QStringLiteral("Parameters file shared successfully(") + path + QLatin1Char(')'));
        else
            DebugLogger::e(QStringLiteral("Error encountered while sharing parameters file(") + path
                           + QStringLiteral("), error: ") + shareError);
    });
}

} // namespace rv
