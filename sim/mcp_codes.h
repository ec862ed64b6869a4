#pragma once

#include <cstdint>

namespace rv::sim::mcp {

// Command codes (bits 3-11 of the request header).
constexpr std::uint16_t kSetDataElements = 0x008;
constexpr std::uint16_t kGetDataElements = 0x010;
constexpr std::uint16_t kStartMotor = 0x018;
constexpr std::uint16_t kStopMotor = 0x020;
constexpr std::uint16_t kFaultAck = 0x038;
constexpr std::uint16_t kUserCommand = 0x100;

// User command ids (the byte after a user command's header).
constexpr int kUserSetConfigs = 0;
constexpr int kUserGetConfigs = 1;
constexpr int kUserResetConfigs = 2;
constexpr int kUserMitZero = 6;
constexpr int kUserResetSecondEncCalibration = 8;
constexpr int kUserResetFirstEncCalibration = 9;
constexpr int kUserResetPhaseOrderCalibration = 10;
constexpr int kUserEnterBootloader = 177;

// Status codes the motor puts before the echoed header.
constexpr int kOk = 0;
constexpr int kExecutionFailed = 1;
constexpr int kUnknownCommand = 2;
constexpr int kUnknownDataId = 3;
constexpr int kBadRegisterData = 5;  // a value cut short
constexpr int kBadString = 6;        // a string without its terminator
constexpr int kUnknownDataType = 7;
constexpr int kTxBufferTooSmall = 8; // the answer would not fit the announced sync size
constexpr int kBadRawData = 10;      // a raw block shorter than its length prefix, or one the board cannot act on

} // namespace rv::sim::mcp
