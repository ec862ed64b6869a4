#pragma once

#include "common/number.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace rv {

// How a parameter's value travels over the ASPEP link.
enum class WireType { Int32, Float32 };

// A default as written in the catalogue: the kind is part of the value (10 is not 10.0).
struct DefaultValue
{
    bool isInteger;
    double value; // every integer default fits a double exactly (the largest is 2^31 - 1)

    Number toNumber() const;
};

constexpr DefaultValue integerDefault(std::int64_t v) { return {true, static_cast<double>(v)}; }
constexpr DefaultValue realDefault(double v) { return {false, v}; }

// One parameter of the motor. This one table drives the default set, the preference keys, the
// wire order of parameter reads and writes and the export. How the parameters pages show and edit
// a parameter depends on the link mode, not on the id alone (id 2 is RPM over serial and turns per
// second over USB), so the editor rows are tables of their own (paramrows/), keyed by these ids.
struct ParameterInfo
{
    int id;
    const char *name;    // program name; also the preference key, with the exceptions of preferenceKey()
    DefaultValue defaultValue;
    WireType wireType;   // ASPEP: int32 for ids below 128, float32 above
    const char *usbPath; // ODrive endpoint in USB mode; empty when the link has none (reads 0)
};

inline constexpr std::size_t kParameterCount = 104;

// The catalogue in set order, which is not id order (32 comes before 30).
const std::array<ParameterInfo, kParameterCount> &parameterCatalogue();

// The catalogue entry of `id`, or null.
const ParameterInfo *findParameter(int id);

// Ids the program itself computes with.
namespace param {
inline constexpr int PolePairNum = 0;
inline constexpr int NominalCurrent = 1;
inline constexpr int MaxSpeedRpm = 2;
inline constexpr int NominalBusVoltage = 6;
inline constexpr int GearRatio = 17;
inline constexpr int SecondEncDiff = 30;
inline constexpr int SpeedUnit = 35;
inline constexpr int MotorCalibrated = 38;
inline constexpr int TorqueConstant = 131;
inline constexpr int Rshunt = 132;
inline constexpr int AmplificationGain = 133;
} // namespace param

// SecondEncDiff holds this while the second encoder is not calibrated.
inline constexpr std::int64_t kSecondEncoderNotCalibrated = 2147483647;

// The name of every id outside the name tables.
inline constexpr const char *kNullDataId = "NULLDATAID";

// The name tables behind the preference keys:
// the integer table, indexed by id 0..127 (31 and 38..127 give NULLDATAID, as does any index
// outside the table);
QString integerTableName(int index);
// the real table, indexed 0..127 (0 RS .. 5 AmplificationGain; every other index NULLDATAID);
QString realTableName(int index);
// the name of an id of 256 and above that the catalogue lists; the empty text for any other id.
QString oId2String(int id);

// The type of the USB endpoint a parameter maps to, as the driver's interface description gives
// it. Over USB a value is written and read by this type, not by the id's ASPEP wire type.
enum class UsbValueType { None, Float, Bool, Uint8, Int32, Uint32 };
UsbValueType usbValueType(int id);
// The values an integer endpoint type holds (Bool 0..1, Uint8 0..255, ...); nothing for Float and None.
std::optional<std::pair<double, double>> usbIntegerRange(UsbValueType type);

// The value the program computes with when `id` is missing from the set (GearRatio 6,
// SpeedUnit 10, TorqueConstant 0.091, ...); nothing for ids without a fallback.
std::optional<Number> parameterFallback(int id);

} // namespace rv
