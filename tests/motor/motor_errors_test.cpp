// The error reporter: which text each code shows, in both languages, and what reaches the log.
#include "motor/motor_test_support.h"

#include "common/localizations.h"
#include "logging/debuglogger.h"
#include "motor/motor_errors.h"
#include "motor/motor_ui.h"

#include <gtest/gtest.h>

using rv::MotorToastKind;
using rv::test::freshLog;
using rv::test::logContains;

// Codes 4 and 5, and 8 and 9, share one text, and 11, 13, 17, 255 and -1 all fall to the
// unknown-error text, so the table checks the codes on both sides of each listed code as well as
// those listed.
TEST(MotorErrorReporter, eachCodeShowsItsTextInBothLanguages)
{
    struct Case
    {
        int code;
        const char *zh;
        const char *en;
    };
    const Case cases[] = {
        {0, "无错误", "No error"},
        {1, "指令执行失败!", "Command execution failure!"},
        {2, "无法识别的指令!", "Command not recognized!"},
        {3, "无法处理该数据编号!", "Data number not handled!"},
        {4, "无法识别该寄存器数据!", "Register data not recognized!"},
        {5, "无法识别该寄存器数据!", "Register data not recognized!"},
        {6, "字符串格式不正确!", "String format not correct!"},
        {7, "无法处理该数据类型!", "Data type not handled!"},
        {8, "电机的发送缓存不够!", "Transmit buffer not enough in motor!"},
        {9, "电机的发送缓存不够!", "Transmit buffer not enough in motor!"},
        {10, "无法处理该原始数据!", "Raw data not handled!"},
        {11, "未知错误!", "Unknown error!"},
        {13, "未知错误!", "Unknown error!"},
        {14, "电机忙无法处理!", "Motor busy!"},
        {15, "电机未连接!", "Motor not connected!"},
        {16, "目标值无效!", "Invalid target value!"}, // the model's own: a refused target
        {17, "未知错误!", "Unknown error!"},
        {255, "未知错误!", "Unknown error!"},
        {-1, "未知错误!", "Unknown error!"},
    };
    // Each language gets its own recorder and reporter, so the toasts of the Chinese pass are
    // never counted in the English one.
    for (const bool chinese : {true, false}) {
        rv::RecordingMotorUi ui;
        const rv::MotorErrorReporter reporter(rv::DwLocalizations(chinese), ui);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << (chinese ? " zh" : " en"));
            // Cleared before every report, so toasts[0] is always the one toast this code
            // produced.
            ui.toasts.clear();
            reporter.report(c.code);
            ASSERT_EQ(ui.toasts.size(), 1u);
            EXPECT_EQ(ui.toasts[0].kind, MotorToastKind::Warning);
            EXPECT_EQ(ui.toasts[0].text, QString::fromUtf8(chinese ? c.zh : c.en));
        }
    }
}

TEST(MotorErrorReporter, detailFollowsTheTextInTheToastAndTheCodeFollowsInTheLog)
{
    freshLog();
    rv::RecordingMotorUi ui;
    const rv::MotorErrorReporter reporter(rv::DwLocalizations(true), ui);
    // A time-out arrives as code 0 with an explanation: "no error" directly followed by it.
    reporter.report(0, QStringLiteral("获取电机参数超时, 请重启APP再试一次!"));
    // The detail is appended in parentheses directly after the code's text: code 5 with "配置电机出错"
    // gives "无法识别该寄存器数据!(配置电机出错)".
    reporter.report(5, QStringLiteral("配置电机出错"));

    ASSERT_EQ(ui.toasts.size(), 2u);
    EXPECT_EQ(ui.toasts[0].text, QStringLiteral("无错误(获取电机参数超时, 请重启APP再试一次!)"));
    EXPECT_EQ(ui.toasts[1].text, QStringLiteral("无法识别该寄存器数据!(配置电机出错)"));
    // The log line is the toast text followed by "(error code: N)", so the code is kept in the log
    // even where two codes share one text.
    EXPECT_TRUE(logContains(QStringLiteral("无错误(获取电机参数超时, 请重启APP再试一次!)(error code: 0)")));
    EXPECT_TRUE(logContains(QStringLiteral("无法识别该寄存器数据!(配置电机出错)(error code: 5)")));
    const auto &records = rv::DebugLogger::logMsgs();
    ASSERT_FALSE(records.empty());
    // The code 5 report comes last, and its record is expected at the "W" level.
    EXPECT_EQ(records.back().level, QStringLiteral("W"));
}
