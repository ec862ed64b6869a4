/*
 * Tests free helpers that need no Motor and no simulator. fault2String turns a fault value, a word
 * index and the link mode into a Chinese text, and DwLocalizations must translate each such text
 * to English. stateName names state codes the same way. defaultRuntimeRecord,
 * runtimeRegisterTable, getRuntimeReg and elementIdBytes cover the 19 runtime registers and the
 * request bytes that ask for them.
 */
#include "common/localizations.h"
#include "motor/motor_state.h"
#include "motor/runtime_registers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using rv::Number;

namespace {

// Over USB, the word picks the table, and a value that is not a single known bit, a missing word
// or a real gives empty text. ASPEP ignores the word and gives "未知错误" for zero, for several bits,
// for a bit outside its table and for a real.
TEST(Fault2String, singleKnownBitsOnlyByModeAndWord)
{
    const struct
    {
        Number value;
        int word;
        bool usb;
        const char *text;
    } cases[] = {
        {Number::integer(0x41), 1, true, ""},            // two bits: no text of its own
        {Number::integer(0x41), 0, false, "未知错误"},
        {Number::integer(0x40), 1, true, "电机错误"},
        {Number::integer(0x40000), 1, true, "过温"},
        {Number::integer(2), 0, true, "欠压"},           // word 0: system errors
        {Number::integer(2), 1, true, ""},               // not an axis fault bit
        {Number::integer(8), 0, true, "反向过流"},
        {Number::integer(2), 2, true, ""},               // no such word
        {Number::integer(0x02), 0, false, "过压"},        // ASPEP: its own table
        {Number::integer(0x04), 1, false, "欠压"},        // word ignored
        {Number::integer(0x80), 7, false, "软件错误"},
        {Number::integer(0), 0, false, "未知错误"},
        {Number::integer(0x100), 0, false, "未知错误"},
        {Number::real(2.0), 0, false, "未知错误"},       // not an integer
        {Number::real(2.0), 0, true, ""},
    };
    // A failure message names the value, the word and the mode.
    for (const auto &c : cases)
        EXPECT_EQ(rv::fault2String(c.value, c.word, c.usb), QString::fromUtf8(c.text))
            << c.value.toText().toStdString() << " word " << c.word << (c.usb ? " USB" : " ASPEP");
}

TEST(Fault2String, everyTextHasAnEnglishEntry)
{
    // The caller localises the text; a key that misses the table would show empty in English.
    const rv::DwLocalizations english(false);
    int texts = 0;
    for (int bit = 0; bit < 32; ++bit) {
        // These three combinations are the only ones that can yield text; a word such as 2 gives
        // empty text, as the table above shows.
        for (const auto &[word, usb] : {std::pair{0, true}, std::pair{1, true}, std::pair{0, false}}) {
            // The shift is done on a 64-bit value so that bit 31 does not overflow an int.
            const QString text = rv::fault2String(Number::integer(std::int64_t{1} << bit), word, usb);
            if (text.isEmpty())
                continue;
            ++texts;
            EXPECT_FALSE(english.toLocal(text).isEmpty()) << text.toStdString();
        }
    }
    // Reading the terms in loop order, 4 texts come from USB word 0 and 9 from USB word 1.
    EXPECT_EQ(texts, 4 + 9 + 32); // ASPEP names every bit, unknown ones "未知错误"
}

// Codes 1, 2, 14 and 17 share CALIB. Codes 19 and -1 are UNKNOWN, a real 6.0 counts as code 6, and
// 6.5 is UNKNOWN.
TEST(StateName, everyCodeHasItsName)
{
    const struct
    {
        Number code;
        const char *zh;
        const char *en;
    } cases[] = {
        {Number::integer(0), "空闲", "IDLE"},    {Number::integer(1), "校准", "CALIB"},
        {Number::integer(2), "校准", "CALIB"},   {Number::integer(4), "启动", "START"},
        {Number::integer(5), "开启", "START"},   {Number::integer(6), "运行", "RUN"},
        {Number::integer(9), "停止", "STOP"},    {Number::integer(11), "异常", "FAULT"},
        {Number::integer(12), "等待", "WAIT"},   {Number::integer(13), "充电", "CHARGE"},
        {Number::integer(14), "校准", "CALIB"},  {Number::integer(16), "充电", "CHARGE"},
        {Number::integer(17), "校准", "CALIB"},  {Number::integer(18), "清除", "CLEAR"},
        {Number::integer(19), "未知", "UNKNOWN"}, {Number::integer(-1), "未知", "UNKNOWN"},
        {Number::real(6.0), "运行", "RUN"},      {Number::real(6.5), "未知", "UNKNOWN"},
    };
    const rv::DwLocalizations english(false);
    for (const auto &c : cases) {
        // stateName returns the Chinese name, and toLocal with English selected gives the short
        // tag.
        const QString name = rv::stateName(c.code);
        EXPECT_EQ(name, QString::fromUtf8(c.zh)) << c.code.toText().toStdString();
        EXPECT_EQ(english.toLocal(name), QString::fromUtf8(c.en));
    }
}

TEST(RuntimeRecord, nineteenRegistersInReadOrderAllZero)
{
    const auto record = rv::defaultRuntimeRecord();
    const auto keys = record.keys();
    ASSERT_EQ(keys.size(), 19u);
    EXPECT_EQ((std::vector<int>(keys.begin(), keys.begin() + 4)), (std::vector<int>{73, 25, 3225, 1425}));
    EXPECT_EQ(keys.back(), 6505);
    for (const auto &[key, value] : record) {
        // Every key has 001 as its low three bits; for example, 73 = 9×8+1 and 3225 = 403×8+1.
        EXPECT_EQ(key & 0x7, 1) << key;
        EXPECT_EQ(value, Number::integer(0));
    }
    // Entry 4 has no USB endpoint, while entry 8 reads the encoder position estimate.
    EXPECT_STREQ(rv::runtimeRegisterTable()[4].usbPath, ""); // the temperatures word has no endpoint
    EXPECT_STREQ(rv::runtimeRegisterTable()[8].usbPath, "axis0.encoder.pos_estimate");
}

TEST(RuntimeRecord, getRuntimeRegAddsTheMotorBit)
{
    auto record = rv::defaultRuntimeRecord();
    record.insert(73, Number::integer(6));
    EXPECT_EQ(rv::getRuntimeReg(record, 72), Number::integer(6));
    EXPECT_EQ(rv::getRuntimeReg(record, 73), Number::integer(6));
    // 4242 plus the motor bit is not a key, so the lookup is empty.
    EXPECT_FALSE(rv::getRuntimeReg(record, 4242).has_value());
}

TEST(RuntimeRecord, requestBytesAreLittleEndianKeys)
{
    // Each key becomes two bytes, low byte first: 73 gives 0x49 0x00, 3225 = 0x0C99 gives 0x99
    // 0x0C, and 225 gives 0xE1 0x00.
    EXPECT_EQ(rv::elementIdBytes({73, 3225, 225}), QByteArray("\x49\x00\x99\x0C\xE1\x00", 6));
    // The 19 default keys at two bytes each make 38 bytes.
    EXPECT_EQ(rv::elementIdBytes(rv::defaultRuntimeRecord().keys()).size(), 38);
}

} // namespace
