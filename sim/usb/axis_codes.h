/*
 * Gives the numbers the board uses for axis states, control modes and input modes as inline
 * constants, plus the axis error bit for an invalid state. Numbers missing from a sequence have no
 * constant here.
 */
#pragma once

#include <cstdint>

namespace rv::usbsim {

// Axis states, control modes and input modes as the board numbers them.
inline constexpr int kStateIdle = 1;
inline constexpr int kStateFullCalibration = 3;
inline constexpr int kStateMotorCalibration = 4;
inline constexpr int kStateIndexSearch = 6;
inline constexpr int kStateEncoderOffsetCalibration = 7;
inline constexpr int kStateClosedLoop = 8;
inline constexpr int kStateDirectionFind = 10;
inline constexpr int kStateHallPolarityCalibration = 12;
inline constexpr int kStateHallPhaseCalibration = 13;
// Unlike the codes around it, this one is an unsigned bit value rather than an enumeration number.
inline constexpr uint32_t kAxisErrorInvalidState = 0x1;

// Control modes count from 0, whereas states and input modes start at 1.
inline constexpr int kControlVoltage = 0;
inline constexpr int kControlTorque = 1;
inline constexpr int kControlVelocity = 2;
inline constexpr int kControlPosition = 3;

inline constexpr int kInputPassthrough = 1;
inline constexpr int kInputVelRamp = 2;
inline constexpr int kInputPosFilter = 3;
inline constexpr int kInputTrapTraj = 5;
inline constexpr int kInputTorqueRamp = 6;
inline constexpr int kInputMit = 9;

} // namespace rv::usbsim
