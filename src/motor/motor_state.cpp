/*
 * Turns motor state codes and fault register values into localisation keys. integralValue first
 * reduces a Number to an exact integer or rejects it. Names come from lookup tables by exact
 * equality, never by testing single bits. stateName indexes the state array, modelStateFromUsb
 * remaps USB axis states onto the model's codes, and fault2String picks the fault table by mode
 * and word.
 */
#include "motor/motor_state.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace rv {

namespace {

struct BitText
{
    std::int64_t bit;
    const char *text;
};

// Each table is matched against the whole register value, so an entry covers exactly one bit.
constexpr std::array<BitText, 4> kUsbSystemErrors = {{
    {2, "欠压"},
    {4, "过压"},
    {8, "反向过流"},
    {16, "过流"},
}};

constexpr std::array<BitText, 9> kUsbAxisErrors = {{
    {0x1, "状态错误"},
    {0x40, "电机错误"},
    {0x100, "编码器错误"},
    {0x200, "控制器错误"},
    {0x1000, "下限位触发"},
    {0x2000, "上限位触发"},
    {0x4000, "紧急停止"},
    {0x20000, "没有限位回零"},
    {0x40000, "过温"},
}};

constexpr std::array<BitText, 8> kAspepFaults = {{
    {0x01, "FOC频率过高"},
    {0x02, "过压"},
    {0x04, "欠压"},
    {0x08, "过温"},
    {0x10, "启动错误"},
    {0x20, "速度反馈"},
    {0x40, "过流"},
    {0x80, "软件错误"},
}};

// Names by state code 0..18.
constexpr std::array<const char *, 19> kStateNames = {
    "空闲", // 0 idle
    "校准", "校准", // 1, 2
    "启动", "启动", // 3, 4
    "开启", // 5
    "运行", // 6
    "停止", "停止", "停止", // 7, 8, 9
    "异常", "异常", // 10, 11
    "等待", // 12
    "充电", // 13
    "校准", "校准", // 14, 15
    "充电", // 16
    "校准", // 17
    "清除", // 18
};

// Returns the first entry equal to the value, or nullptr. A value with two bits set, such as 6 (2
// and 4), has no entry.
template <std::size_t N>
const char *textOf(const std::array<BitText, N> &table, std::int64_t value)
{
    for (const auto &e : table)
        if (e.bit == value)
            return e.text;
    return nullptr;
}

// The value as an integer code when it has an integral value (a state may arrive as a float
// over USB).
std::optional<std::int64_t> integralValue(const Number &n)
{
    if (n.isInteger())
        return n.toInt();
    const double d = n.toDouble();
    // Rejects NaN, infinities, fractions and magnitudes above 1e15, which keeps the cast in int64
    // range. 6.0 gives 6, 6.5 gives nothing.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 1e15)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

} // namespace

QString stateName(const Number &code)
{
    const auto c = integralValue(code);
    // Negative, too large or non-integral codes all give the unknown key: 18 is the last valid
    // code, and 19 or -1 is unknown.
    if (!c || *c < 0 || *c >= static_cast<std::int64_t>(kStateNames.size()))
        return QStringLiteral("未知");
    return QString::fromUtf8(kStateNames[static_cast<std::size_t>(*c)]);
}

Number modelStateFromUsb(const Number &axisState)
{
    const auto s = integralValue(axisState);
    // A non-integral value passes through unchanged rather than being mapped.
    if (!s)
        return axisState;
    switch (*s) {
    case 1: return Number::integer(motor_state::Idle);
    case 4:
    case 7: return Number::integer(motor_state::Calibrating);
    case 8: return Number::integer(motor_state::Running);
    default: return axisState;
    }
}

QString fault2String(const Number &value, int word, bool usbMode)
{
    // Compared as a whole: a value with two bits set has no text of its own. Reals never match,
    // as the fault registers are integers.
    if (usbMode) {
        // In USB mode any non-integer, or any word other than 0 or 1, yields empty text. The ASPEP
        // branch instead falls back to its unknown-fault key.
        if (!value.isInteger())
            return QString();
        const char *text = word == 0 ? textOf(kUsbSystemErrors, value.toInt())
                         : word == 1 ? textOf(kUsbAxisErrors, value.toInt())
                                     : nullptr;
        return text ? QString::fromUtf8(text) : QString();
    }
    const char *text = value.isInteger() ? textOf(kAspepFaults, value.toInt()) : nullptr;
    return QString::fromUtf8(text ? text : "未知错误");
}

} // namespace rv
