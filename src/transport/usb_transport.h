#pragma once

#include "common/localizations.h"
#include "common/number.h"
#include "odrive/endpoint.h"
#include "odrive/odrive.h"
#include "odrive/usb_result.h"
#include "transport/usb_maps.h"

#include <QJsonArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace rv {

class UsbBulkDevice;

// The third transport: an ODrive-protocol device reached over USB. It carries no ASPEP bytes;
// the engine's USB mode turns its commands into the operations below, and each operation into
// reads, writes and calls of named endpoints of the device's tree.
//
// Every operation is synchronous and runs to completion on the calling thread, one request at a
// time. The program calls it only from its USB thread (UsbWorker), never from the event loop,
// because a device that stops answering holds each read for up to a second.
//
// Failures: wire failures are the ODrive connection's to log (a read gives 0, a write is
// dropped). Type failures of the tree ("Not an int", ...) come back from oGet and oCall as
// failures. While the connection is closed nothing is sent at all: reads give nothing, writes
// are skipped and calls fail. The command operations answer whether they were carried out: false when the device
// was not connected or one of their requests failed on the wire, so the engine can report a
// failed USB operation instead of a success it never had.
class UsbTransport
{
public:
    // With libusb from beside the program or from the system.
    explicit UsbTransport(const UiContext &uiContext);
    // With the given device (tests, or a library loaded from a chosen file).
    UsbTransport(const UiContext &uiContext, std::unique_ptr<UsbBulkDevice> device);
    ~UsbTransport();

    UsbTransport(const UsbTransport &) = delete;
    UsbTransport &operator=(const UsbTransport &) = delete;

    // ---- lifecycle ----
    bool isAvailable();
    // Claimed and the tree fetched; a claimed interface without a tree does not count.
    bool isConnected() const;
    // Claims the interface when not connected, then fetches the description again (also when
    // connected). A failed fetch lets go of the device (the previous tree stays for the next
    // fetch to replace). Answers isConnected() at the end.
    bool connect();
    // Lets go of the device and forgets the tree, so the next connect claims and fetches anew.
    void restart();
    // Lets go of the device; the tree stays until the next fetch replaces it.
    void disconnect();

    // Makes every later operation give up before it sends anything (the program is shutting
    // down and must not wait for a silent device). Safe from any thread; there is no way back.
    void interrupt() { m_interrupted.store(true); }
    bool interrupted() const { return m_interrupted.load(); }

    // ---- generic operations ----
    // One integer or float property read with its answer checked: a wire failure or an answer
    // shorter than the type's size is a failure (oGet would give 0 for both).
    UsbResult<Number> readOnWire(const EndpointPath &path);
    // The node at `path`, or null when a name on the way is missing.
    Endpoint *find(const EndpointPath &path) const;
    // Integer ("int" types and "bool") or float properties; nothing for a missing path or a node
    // of another type. Type failures of the read pass through.
    UsbResult<std::optional<Number>> oGet(const EndpointPath &path) const;
    // Integer properties take the value truncated toward zero, float properties the value;
    // anything else (or a missing path) is silently skipped.
    void oSet(const EndpointPath &path, const Number &value) const;
    // Calls a function node; an empty list when the path ends nowhere. "Not a function" passes
    // through.
    UsbResult<std::vector<Number>> oCall(const EndpointPath &path, const Endpoint::Arguments &arguments = {}) const;
    // The decoded description, empty until the first successful fetch.
    QJsonArray oGetJson() const { return m_json; }

    // ---- command operations (values in the device's units: turns, turns/s, Nm) ----
    bool oStartMotor();
    bool oStopMotor();
    bool oClearErrors();
    bool oSetTargetSpeed(double speed);
    bool oSetTargetTorque(double torque);
    bool oSetTargetPosition(double position);
    // Writes kp, kd, speedFF, torqueFF and then pos, in that order.
    bool oSetTargetMit(double pos, double speedFF, double torqueFF, double kp, double kd);
    bool oSetInputMode(int mode);
    bool oSetControlMode(int mode);
    int oGetInputMode();   // -1 when the read gives no integer
    int oGetControlMode(); // -1 when the read gives no integer
    int oGetDirection();   // 0 when the read gives no integer
    bool oSaveConfig();
    bool oResetConfig();
    bool oRebootMotor();
    bool oEnterDfuMode();
    // Clears the errors, then asks for the full calibration sequence.
    bool oCalibrateMotor();
    bool oSaveCalibrated();
    bool oResetMotorCalibration();
    bool oResetEncCalibration();
    // Both calibration flags read 1 (the encoder's is read only when the motor's is 1).
    bool oIsMotorCalibrated();
    // Makes the current position the zero: reads the position estimate and writes it as the
    // index offset. The offset is written only when the read really answered: a failed read
    // gives 0, and writing that would wipe the motor's zero calibration.
    bool oSetZero();
    // "0.5.6"; an endpoint the tree lacks gives "null" in its place.
    QString oGetFirmwareVersion();
    QString oGetHardwareVersion();

    ODrive &odrive() { return *m_odrv; }
    const ODrive &odrive() const { return *m_odrv; }
    Endpoint &root() { return *m_root; }

private:
    bool canSend() const;
    void writeInt(const char *path, std::int64_t value);
    void writeReal(const char *path, double value);
    bool call(const char *path);
    int readInteger(const char *path, int fallback);
    QString versionText(const char *major, const char *minor, const char *third);
    // The position estimate as the device sent it; nothing unless a full float arrived.
    std::optional<double> readFloatOnWire(const EndpointPath &path);

    UiContext m_ui;
    std::unique_ptr<ODrive> m_odrv;
    std::unique_ptr<Endpoint> m_root;
    QJsonArray m_json;
    std::atomic<bool> m_interrupted{false};
};

// Whether every request of one operation went out and came back: the device was connected when
// it started, still is, and no request was counted as failed on the way. The ODrive connection
// swallows wire failures (they read as 0), so its failure count is the only trace they leave.
class UsbWireCheck
{
public:
    explicit UsbWireCheck(const UsbTransport &transport);
    bool ok() const;

private:
    const UsbTransport &m_transport;
    bool m_wasConnected;
    int m_errorsBefore;
};

} // namespace rv
