#pragma once

#include "board.h"
#include "libusb_api.h"
#include "sim_environment.h"
#include "state_file.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The library's own meaning of libusb's opaque types.
struct libusb_context
{
    int unused = 0;
};

struct libusb_device_handle
{
    uint64_t plugCount = 0; // which insertion of the board this handle was opened on
    uint64_t bootCount = 0; // and which boot: a reboot leaves old handles dead
    bool claimed = false;
};

namespace rv::usbsim {

// The bus with its single board, behind the libusb entry points. It picks the board's description
// and state file from the environment, keeps the state file in step, hands out handles and moves
// requests and answers over the two bulk endpoints. One lock serialises every call, as a real bus
// serialises transfers to one device.
class UsbBus
{
public:
    static constexpr uint16_t kVendorId = 0x1209;
    static constexpr uint16_t kProductId = 0x0D32;
    static constexpr int kInterface = 2;
    static constexpr unsigned char kOutEndpoint = 0x03;
    static constexpr unsigned char kInEndpoint = 0x83;

    static UsbBus &instance();

    int init(libusb_context **context);
    libusb_device_handle *open(uint16_t vendorId, uint16_t productId);
    int claim(libusb_device_handle *handle, int interfaceNumber);
    int release(libusb_device_handle *handle, int interfaceNumber);
    void close(libusb_device_handle *handle);
    int bulkTransfer(libusb_device_handle *handle, unsigned char endpoint, unsigned char *data,
                     int length, int *transferred, unsigned int timeoutMs);

private:
    UsbBus() = default;

    // Brings the board in line with the environment and the state file; returns the environment.
    SimEnvironment syncBoard(int64_t nowMs);
    void plugIn(const SimEnvironment &environment, int64_t nowMs);
    void reloadState(int64_t nowMs);
    void forgetHandles();
    void persist();
    int deviceCheck(libusb_device_handle *handle, const SimEnvironment &environment, int64_t nowMs) const;
    int sendRequest(const unsigned char *data, int length, const SimEnvironment &environment, int64_t nowMs);
    int takeAnswer(unsigned char *data, int length, int *transferred, const SimEnvironment &environment);

    std::mutex m_mutex;
    std::unique_ptr<Board> m_board;
    std::shared_ptr<const Description> m_description;
    QString m_descriptionPath;
    StateFile m_stateFile;
    uint64_t m_plugCount = 0;
    bool m_unplugged = false;
    std::set<libusb_device_handle *> m_handles;
    std::set<libusb_context *> m_contexts;
    libusb_device_handle *m_claimant = nullptr;
    std::deque<std::vector<uint8_t>> m_answers;
};

int64_t steadyNowMs();

} // namespace rv::usbsim
