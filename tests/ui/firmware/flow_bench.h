#pragma once

// The window's firmware update flow on a host widget standing in for the window, with the real
// Motor (against the simulator the test starts) and a file picker that answers what it is told.
#include "motor/motor_harness.h"
#include "support/recording_toasts.h"
#include "support/wait.h"

#include "live/firmware_update_run.h"
#include "ui/firmware/firmware_confirm_dialog.h"
#include "ui/firmware/firmware_update_flow.h"

#include <QPushButton>
#include <QWidget>

#include <memory>
#include <vector>

namespace rv::test {

// The flow on a host widget standing in for the window, with a picker that answers `hex`.
struct FlowBench
{
    explicit FlowBench(bool chinese = false) : harness(chinese), ui(chinese)
    {
        host.resize(400, 600);
        host.show();
        flow = std::make_unique<FirmwareUpdateFlow>(*harness.motor, harness.platform, toasts, ui, &host);
        QObject::connect(flow.get(), &FirmwareUpdateFlow::runningChanged, [this](bool running) {
            runningChanges.push_back(running);
        });
        QObject::connect(&flow->run(), &FirmwareUpdateRun::changed, [this] {
            seen.push_back(flow->run().progress());
        });
    }

    // The confirmation after the pick: Start, as the technician would.
    bool confirm()
    {
        if (!rv::test::waitUntil([&] { return flow->confirmation() != nullptr; }))
            return false;
        FirmwareConfirmDialog *dialog = flow->confirmation();
        if (!dialog->isVisible() || !dialog->startButton()->isEnabled())
            return false;
        dialog->startButton()->click();
        return rv::test::waitUntil([&] { return flow->running() || flow->run().ended(); });
    }

    bool waitEnded(int timeoutMs = 120000)
    {
        return rv::test::waitUntil([&] { return flow->run().ended(); }, timeoutMs);
    }

    MotorHarness harness;
    UiContext ui;
    test::RecordingToasts toasts;
    QWidget host;
    std::unique_ptr<FirmwareUpdateFlow> flow;
    std::vector<bool> runningChanges;
    std::vector<FirmwareProgress> seen;
};


} // namespace rv::test
