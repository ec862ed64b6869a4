#pragma once

#include "support/bytes.h"
#include "support/log_capture.h"
#include "common/localizations.h"
#include "logging/debuglogger.h"
#include "odrive/fake_odrive_device.h"
#include "odrive/odrive.h"
#include "support/wait.h"

#include <QFile>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable texts in test failure messages (also inside QStringList).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace rv::test {

// An ODrive connection wired to an in-test device, in English unless asked otherwise.
struct OdriveRig
{
    explicit OdriveRig(bool chinese = false)
        : owned(std::make_unique<FakeOdriveDevice>()), device(*owned), odrive(DwLocalizations(chinese), std::move(owned))
    {
    }
    // Connected, with the device's description CRC already known to the host.
    static std::unique_ptr<OdriveRig> connected(bool chinese = false)
    {
        auto rig = std::make_unique<OdriveRig>(chinese);
        rig->odrive.connect();
        rig->odrive.setJsonCrc(rig->device.crc());
        return rig;
    }

    std::unique_ptr<FakeOdriveDevice> owned;
    FakeOdriveDevice &device;
    ODrive odrive;
};

inline QByteArray fixtureDescription()
{
    QFile file(QStringLiteral(RV_ODRIVE_INTERFACE_JSON));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace rv::test
