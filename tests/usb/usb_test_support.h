#pragma once

// The emulated ODrive-protocol device as the program meets it: libusb-1.0.so.0 found by its soname
// (this test runs with the emulated library's folder on LD_LIBRARY_PATH). Every test gets a board
// of its own (its own state file) with no fault switches set.
#include "odrive/libusb_bulk_device.h"
#include "odrive/usb_bulk_device.h"
#include "transport/usb_maps.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <vector>

namespace rv {
class UsbTransport;
}

namespace rv::test {

// The board's switches; the emulated library reads them on every call.
void setSimSwitch(const char *name, bool on);
void useSimDescription(const QString &path); // empty: the built-in description

class UsbSimFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QString tempPath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// One request as it left for the device's OUT endpoint.
struct WireRequest
{
    int id = 0;          // endpoint id, answer bit cleared
    bool answer = false; // an answer was asked for
    int answerLength = 0;
    QByteArray payload;

    bool operator==(const WireRequest &) const = default;
};
std::ostream &operator<<(std::ostream &out, const WireRequest &r);

// The production libusb device with a tap on its OUT endpoint: every request the program sends
// is recorded on its way to the (emulated) device. Thread-safe, since the engine's USB thread
// may use it while the test reads the record.
class TappedDevice final : public UsbBulkDevice
{
public:
    TappedDevice();
    bool open(std::uint16_t vendorId, std::uint16_t productId) override { return m_inner.open(vendorId, productId); }
    bool isOpen() const override { return m_inner.isOpen(); }
    int claimInterface(int n) override { return m_inner.claimInterface(n); }
    int releaseInterface(int n) override { return m_inner.releaseInterface(n); }
    void close() override { m_inner.close(); }
    int bulkTransfer(std::uint8_t endpointAddress, std::span<std::uint8_t> buffer, int &transferred,
                     unsigned timeoutMs) override;
    QString errorName(int code) const override { return m_inner.errorName(code); }

    std::vector<WireRequest> requests() const;
    void clear();

private:
    LibUsbBulkDevice m_inner;
    mutable std::mutex m_mutex;
    std::vector<WireRequest> m_requests;
};

// Expected requests, by path (ids looked up in the transport's tree).
WireRequest writeInt(UsbTransport &t, const char *path, std::int32_t value);
WireRequest writeFloat(UsbTransport &t, const char *path, float value);
WireRequest readOf(UsbTransport &t, const char *path, int size);
WireRequest callOf(UsbTransport &t, const char *path);

// A little description of our own: the few endpoints some cases need, some of them missing or of a
// type that does not read as a number.
QByteArray smallDescription();

} // namespace rv::test
