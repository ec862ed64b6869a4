#pragma once

#include <cstdint>

namespace rv::sim {

class ParameterStore;

// The motor's physical constants as the board's configuration store holds them right now. The
// host converts every raw register with the same parameters it reads from the board, so the
// board must scale with its own store, not with fixed numbers: change SpeedUnit on the board and
// both ends still agree on what a speed count means.
struct MotorConstants
{
    int polePairs = 21;             // PolePairNum (0)
    double speedUnit = 10;          // SpeedUnit (35): a speed count is 60 / SpeedUnit motor rpm
    double torqueConstant = 0.091;  // TorqueConstant (131), N·m per A at the motor shaft
    double ampsPerCount = 3.3 / (2 * 0.001 * 10 * 32768); // from Rshunt (132) and AmplificationGain (133)
    double phaseResistance = 0.1;   // RS (128), ohms
    double phaseInductance = 0.000241; // LS (129), henries
    double maxSpeedRpm = 4500;      // MaxSpeedRpm (2), motor shaft
    double currentLimitA = 10;      // twice NominalCurrent (1): the torque gauge's full scale
    double overTemperatureC = 90;   // OvTempThresholdC (32)
};

// Reads the constants; a value that would make the physics meaningless (zero, negative, not a
// number) falls back to the factory default rather than dividing by it.
MotorConstants motorConstants(const ParameterStore &parameters);

// Raw register units, the inverses of the host's conversions:
//   speed     motor rpm × SpeedUnit / 60        (host: raw × (60 / SpeedUnit) / GearRatio)
//   current   amps / (3.3 / (2 × Rshunt × AmplificationGain × 32768))
//   position  65536 counts per motor revolution (host: raw × 2π / 65536 / GearRatio)
//   angle     electrical angle, 65536 counts per electrical turn, signed 16-bit
//   voltage   volts × √3 × 32768 / bus voltage (full scale is the largest phase voltage)
namespace raw {
double speedCounts(double motorRpm, const MotorConstants &c);
double currentCounts(double amps, const MotorConstants &c);
double positionCounts(double motorRevolutions);
double voltageCounts(double volts, double busVolts);
std::int16_t electricalAngle(double rotorRevolutions, int polePairs);

// Saturates to the register's width, as the board's fixed-point registers do.
std::int16_t toS16(double value);
std::int32_t toS32(double value);
// Positions wrap around instead: a motor turning long enough runs through the 32-bit range.
std::int32_t wrapS32(double value);
} // namespace raw

} // namespace rv::sim
