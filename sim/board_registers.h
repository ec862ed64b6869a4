#pragma once

#include <cstdint>

namespace rv::sim {

class RegisterStore;
struct MotorConstants;
struct MotorSnapshot;

// Register ids with the motor number 1 in bits 0-2, as they travel on the wire.
namespace reg {
constexpr std::uint16_t kState = 73;           // 8-bit motor state
constexpr std::uint16_t kFaults = 25;          // 32-bit fault bits
constexpr std::uint16_t kSystemErrors = 3225;  // 32-bit system error bits
constexpr std::uint16_t kBusVoltage = 1425;    // 16-bit, tenths of a volt
constexpr std::uint16_t kTemperatures = 1489;  // 16-bit: high byte motor, low byte driver, °C
constexpr std::uint16_t kPower = 1553;         // 16-bit, watts (mechanical)
constexpr std::uint16_t kSpeedRef = 153;       // 32-bit
constexpr std::uint16_t kSpeed = 89;           // 32-bit
constexpr std::uint16_t kPosition = 2649;      // 32-bit, 65536 per motor revolution
constexpr std::uint16_t kPositionRef = 6569;   // raw
constexpr std::uint16_t kIqRef = 2385;
constexpr std::uint16_t kIq = 2257;
constexpr std::uint16_t kIdRef = 2449;
constexpr std::uint16_t kId = 2321;
constexpr std::uint16_t kPhaseA = 2001;
constexpr std::uint16_t kPhaseB = 2065;
constexpr std::uint16_t kPhaseC = 6633;        // raw
constexpr std::uint16_t kMotorTemp = 6441;     // raw
constexpr std::uint16_t kDriverTemp = 6505;    // raw
constexpr std::uint16_t kFirmwareText = 33;    // string
constexpr std::uint16_t kModelText = 225;      // string
constexpr std::uint16_t kSpeedRamp = 425;      // raw block written by speed commands
constexpr std::uint16_t kTorqueRamp = 489;     // raw block written by torque commands
constexpr std::uint16_t kPositionRamp = 937;   // raw block written by position commands
constexpr std::uint16_t kDataLogConfig = 1321; // raw block: the data-log configuration
} // namespace reg

// Motor state codes the board moves through.
namespace state {
constexpr int kIdle = 0;
constexpr int kRunning = 6;
constexpr int kStopping = 7;
constexpr int kFault = 10;
} // namespace state

// Defines every register the board answers and gives it its power-on value.
void loadBoardRegisters(RegisterStore &store);

// Writes the model's state into the measured registers, in their raw units:
//   1425 bus voltage, tenths of a volt       1489 temperatures, °C: motor high byte, driver low
//   1553 mechanical power, watts             153 / 89 speed reference / speed, speed counts
//   2649 position, 65536 per motor turn      2385 / 2257 / 2449 / 2321 Iq ref, Iq, Id ref, Id
//   2001 / 2065 phase currents A and B       (currents in raw current counts; see motor_units.h)
void publishRuntimeRegisters(const MotorSnapshot &now, const MotorConstants &c, RegisterStore &store);

} // namespace rv::sim
