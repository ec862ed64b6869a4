#pragma once

#include "common/number.h"
#include "common/ordered_map.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace rv {

// Register ids: the register's own number above bit 5, a type code in bits 3-5, the motor number
// in bits 0-2. These are the ids with the motor bits clear, as the conversions take them.
namespace reg {
inline constexpr int State = 72;
inline constexpr int Faults = 24;
inline constexpr int SystemErrors = 3224;
inline constexpr int BusVoltage = 1424; // tenths of a volt over ASPEP, volts over USB
inline constexpr int Temperatures = 1488; // high byte motor, low byte driver, degrees Celsius
inline constexpr int Power = 1552;
inline constexpr int SpeedRef = 152;
inline constexpr int Speed = 88;
inline constexpr int Position = 2648;
inline constexpr int PositionRef = 6568;
inline constexpr int IqRef = 2384;
inline constexpr int Iq = 2256;
inline constexpr int IdRef = 2448;
inline constexpr int Id = 2320;
inline constexpr int IA = 2000;
inline constexpr int IB = 2064;
inline constexpr int IC = 6632;
inline constexpr int MotorTemperature = 6440;
inline constexpr int DriverTemperature = 6504;
// Data-log signals only (never in the runtime record).
inline constexpr int ElectricalAngle = 2768;
inline constexpr int ElectricalSpeed = 2832;
} // namespace reg

// The motor number every key carries.
inline constexpr int kMotorBit = 1;

// The element type in bits 3-5 (id & 0x38).
enum class ElementType { Unknown = 0, U8 = 0x08, S16 = 0x10, S32 = 0x18, String = 0x20, Raw = 0x28 };
ElementType elementTypeOf(int id);

struct RuntimeRegisterInfo
{
    int key;             // id with the motor bit
    const char *usbPath; // endpoint read in USB mode; empty when the link has none
};

inline constexpr std::size_t kRuntimeRegisterCount = 19;

// The registers of every runtime read, in request and reply order.
const std::array<RuntimeRegisterInfo, kRuntimeRegisterCount> &runtimeRegisterTable();

// The converted runtime values by key, in table order.
using RuntimeRecord = OrderedMap<int, Number>;

// The 19 keys, each with the integer 0.
RuntimeRecord defaultRuntimeRecord();

// The value under (id | 1): callers pass the id with its motor bits clear (72 for the state);
// the key itself works too. Nothing when absent.
std::optional<Number> getRuntimeReg(const RuntimeRecord &record, int id);

// A get-data-elements request body: each key as two bytes, low byte first.
QByteArray elementIdBytes(const std::vector<int> &keys);

// The part of the motor's state the conversions read (the bus voltage) and write (the position).
struct RuntimeState
{
    RuntimeRecord runtimeRegs = defaultRuntimeRecord();
    double lastPositionRad = 0.0;
};

} // namespace rv
