#pragma once

#include "live/link_state.h"

#include <QList>

#include <cstdint>

namespace rv {

// What the home page shows and what its controls last sent, kept by the page's widget-free
// state. The page reads it when it builds a gauge or a label; the state changes it and tells the
// page through LiveSink. Units: output rpm, output N·m, output radians, milliseconds, °C.
struct LiveValues
{
    // ---- the mode bar and the drive ----
    int mode = 0;            // control mode shown: 0 speed, 1 torque, 2 position, 3 MIT
    int controlMode = 2;     // the driver's control mode as last read back (USB mode only)
    int inputMode = 2;       // ... and its input mode
    double positionTarget = 0; // radians
    double mitSpeedFF = 0;
    double mitTorqueFF = 0;
    double mitKp = 0;
    double mitKd = 0;

    // ---- status ----
    LinkState link = LinkState::NoLink; // whether the values below are live readings
    int shownState = 8;      // the state code on the status indicator
    bool running = false;    // shownState is 6
    std::uint32_t lastFault = 0; // the fault word last shown (unsigned: bit 31 is a fault too)

    // ---- gauges and the wave display ----
    double lastSpeedRef = 0;
    double lastSpeedMeas = 0;
    double lastTorqueRef = 0;
    double lastTorqueMeas = 0;
    double lastPosition = 0; // radians
    double lastBusVoltage = 0;
    double lastPower = 0;
    double lastPowerRatio = 0; // in [0, 1]
    int motorTemp = 25;
    int driverTemp = 25;
    double maxSpeedRpm = 500;
    double maxTorqueNm = 180;

    // ---- preferences ----
    int speedRampMs = 100;
    int torqueRampMs = 100;
    int positionRampMs = 500;
    bool logEnabled = true;

    // ---- data log ----
    QList<int> dataLogCfg;
    int idxIQ = 2;
    int idxIQRef = 3;
    int idxESpeed = 5;
    int idxPosition = 6;
    std::int64_t sampleIndex = 0; // running number of chart points; only grows
};

} // namespace rv
