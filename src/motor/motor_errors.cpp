/*
 * Maps error codes to localisation keys and reports them. report() localises the text from
 * motorErrorKey, appends the detail in parentheses when there is one, shows the result as a
 * warning toast, and logs it with the numeric code.
 */
#include "motor/motor_errors.h"

#include "logging/debuglogger.h"
#include "motor/motor_ui.h"

namespace rv {

QString motorErrorKey(int code)
{
    // Codes 4 and 5 share one text, as do 8 and 9. motor_error::Timeout is 0, so a time-out shows
    // the no-error text and needs its detail to explain it.
    switch (code) {
    case 0: return QStringLiteral("无错误");
    case 1: return QStringLiteral("指令执行失败!");
    case 2: return QStringLiteral("无法识别的指令!");
    case 3: return QStringLiteral("无法处理该数据编号!");
    case 4:
    case 5: return QStringLiteral("无法识别该寄存器数据!");
    case 6: return QStringLiteral("字符串格式不正确!");
    case 7: return QStringLiteral("无法处理该数据类型!");
    case 8:
    case 9: return QStringLiteral("电机的发送缓存不够!");
    case 10: return QStringLiteral("无法处理该原始数据!");
    case 14: return QStringLiteral("电机忙无法处理!");
    case motor_error::NotConnected: return QStringLiteral("电机未连接!");
    case motor_error::InvalidTarget: return QStringLiteral("目标值无效!");
    default: return QStringLiteral("未知错误!"); // 11 to 13 and anything the motor should not send
    }
}

void MotorErrorReporter::report(int code, const QString &detail) const
{
    QString text = m_uiContext.toLocal(motorErrorKey(code));
    if (!detail.isEmpty())
        text += QLatin1Char('(') + detail + QLatin1Char(')');
    m_ui->warningToast(text);
    DebugLogger::w(text + QStringLiteral("(error code: ") + QString::number(code) + QLatin1Char(')'));
}

} // namespace rv
