#include "usb_bus.h"

#include "builtin_description.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace rv::usbsim {

namespace {

// An IN transfer that finds no answer waits out its time-out, but a test or a demo should never
// hang on a device that fell silent: the wait is capped. A time-out of 0 (no limit) waits the cap.
constexpr unsigned int kMaxSilentWaitMs = 2000;
// Answers nobody collects are kept only for a while, as a real endpoint buffer is finite.
constexpr std::size_t kMaxQueuedAnswers = 16;
// Descriptions far larger than any board's are not ours to serve.
constexpr qint64 kMaxDescriptionSize = 16 * 1024 * 1024;

std::shared_ptr<const Description> builtinDescription()
{
    static const auto description = std::make_shared<const Description>(Description::fromBytes(builtinDescriptionText()));
    return description;
}

// The description file is served exactly as it is, even when it does not parse: a broken
// description is a fault a host has to survive. An unreadable file serves nothing.
std::shared_ptr<const Description> descriptionFromFile(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxDescriptionSize);
    return std::make_shared<const Description>(Description::fromBytes(bytes));
}

} // namespace

int64_t steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

UsbBus &UsbBus::instance()
{
    static UsbBus bus;
    return bus;
}

SimEnvironment UsbBus::syncBoard(int64_t nowMs)
{
    const SimEnvironment environment = SimEnvironment::read();
    if (!m_board || environment.descriptionPath != m_descriptionPath || environment.statePath != m_stateFile.path())
        plugIn(environment, nowMs);
    else if (m_stateFile.changedOnDisk())
        reloadState(nowMs);
    // Pulling the cable ends every handle and claim; plugging it back in is a new device.
    if (environment.unplugged && !m_unplugged)
        forgetHandles();
    m_unplugged = environment.unplugged;
    return environment;
}

void UsbBus::plugIn(const SimEnvironment &environment, int64_t nowMs)
{
    // Another description or another state file is another board: handles to the old one die.
    m_descriptionPath = environment.descriptionPath;
    m_description = m_descriptionPath.isEmpty() ? builtinDescription() : descriptionFromFile(m_descriptionPath);
    m_stateFile = StateFile(environment.statePath);
    m_board.reset();
    reloadState(nowMs);
}

void UsbBus::reloadState(int64_t nowMs)
{
    auto board = std::make_unique<Board>(m_description, nowMs);
    const std::optional<QJsonObject> saved = m_stateFile.load();
    const bool restored = saved && board->restore(*saved);
    // A board without a state record (first use, or the file was removed: a power cycle back to
    // factory state) is a newly plugged board, and so is any board not yet running here.
    if (!restored || !m_board) {
        forgetHandles();
    } else if (board->bootCount() != m_board->bootCount()) {
        m_answers.clear(); // rebooted by another process
    }
    m_board = std::move(board);
}

void UsbBus::forgetHandles()
{
    ++m_plugCount;
    m_claimant = nullptr;
    m_answers.clear();
}

void UsbBus::persist()
{
    if (m_stateFile.enabled())
        m_stateFile.save(m_board->toJson());
}

int UsbBus::deviceCheck(libusb_device_handle *handle, const SimEnvironment &environment, int64_t nowMs) const
{
    if (!m_handles.contains(handle))
        return UsbErrorInvalidParam;
    if (environment.unplugged || !m_board->present(nowMs) || handle->plugCount != m_plugCount
        || handle->bootCount != m_board->bootCount())
        return UsbErrorNoDevice;
    return UsbSuccess;
}

int UsbBus::init(libusb_context **context)
{
    std::lock_guard lock(m_mutex);
    auto *created = new libusb_context;
    m_contexts.insert(created);
    if (context)
        *context = created;
    return UsbSuccess;
}

libusb_device_handle *UsbBus::open(uint16_t vendorId, uint16_t productId)
{
    std::lock_guard lock(m_mutex);
    const int64_t now = steadyNowMs();
    const SimEnvironment environment = syncBoard(now);
    if (vendorId != kVendorId || productId != kProductId || environment.unplugged || !m_board->present(now))
        return nullptr;
    auto *handle = new libusb_device_handle;
    handle->plugCount = m_plugCount;
    handle->bootCount = m_board->bootCount();
    m_handles.insert(handle);
    return handle;
}

int UsbBus::claim(libusb_device_handle *handle, int interfaceNumber)
{
    std::lock_guard lock(m_mutex);
    const int64_t now = steadyNowMs();
    const SimEnvironment environment = syncBoard(now);
    if (const int check = deviceCheck(handle, environment, now); check != UsbSuccess)
        return check;
    if (interfaceNumber != kInterface)
        return UsbErrorNotFound;
    if (m_claimant && m_claimant != handle)
        return UsbErrorBusy;
    m_claimant = handle;
    handle->claimed = true;
    m_answers.clear(); // a new session starts without a previous one's uncollected answers
    return UsbSuccess;
}

int UsbBus::release(libusb_device_handle *handle, int interfaceNumber)
{
    std::lock_guard lock(m_mutex);
    if (!m_handles.contains(handle))
        return UsbErrorInvalidParam;
    if (interfaceNumber != kInterface || !handle->claimed)
        return UsbErrorNotFound;
    handle->claimed = false;
    if (m_claimant == handle)
        m_claimant = nullptr;
    const int64_t now = steadyNowMs();
    const SimEnvironment environment = syncBoard(now);
    // The claim is gone either way; a board that left the bus says so.
    return deviceCheck(handle, environment, now);
}

void UsbBus::close(libusb_device_handle *handle)
{
    std::lock_guard lock(m_mutex);
    if (!m_handles.erase(handle))
        return;
    if (m_claimant == handle)
        m_claimant = nullptr;
    delete handle;
}

int UsbBus::bulkTransfer(libusb_device_handle *handle, unsigned char endpoint, unsigned char *data,
                         int length, int *transferred, unsigned int timeoutMs)
{
    if (transferred)
        *transferred = 0;
    unsigned int silentWaitMs = 0;
    {
        std::lock_guard lock(m_mutex);
        const int64_t now = steadyNowMs();
        const SimEnvironment environment = syncBoard(now);
        if (const int check = deviceCheck(handle, environment, now); check != UsbSuccess)
            return check;
        if (length < 0 || (length > 0 && !data))
            return UsbErrorInvalidParam;
        if (!handle->claimed)
            return UsbErrorNotFound; // the endpoints belong to an interface this handle has not claimed
        if (endpoint == kOutEndpoint) {
            const int result = sendRequest(data, length, environment, now);
            if (result == UsbSuccess && transferred)
                *transferred = length;
            return result;
        }
        if (endpoint != kInEndpoint)
            return UsbErrorInvalidParam;
        if (!m_answers.empty() && !environment.silent)
            return takeAnswer(data, length, transferred, environment);
        silentWaitMs = timeoutMs == 0 ? kMaxSilentWaitMs : std::min(timeoutMs, kMaxSilentWaitMs);
    }
    // Nothing to read: the transfer runs into its time-out, without holding up other callers.
    std::this_thread::sleep_for(std::chrono::milliseconds(silentWaitMs));
    return UsbErrorTimeout;
}

int UsbBus::sendRequest(const unsigned char *data, int length, const SimEnvironment &environment, int64_t nowMs)
{
    // A silent board has hung: the bytes are accepted by the bus and never acted on.
    if (environment.silent)
        return UsbSuccess;
    const std::optional<Request> request = parseRequest({data, static_cast<std::size_t>(length)});
    if (!request)
        return UsbSuccess;
    const uint64_t bootBefore = m_board->bootCount();
    const Reply reply = m_board->handle(*request, nowMs);
    if (m_board->bootCount() != bootBefore)
        m_answers.clear();
    if (reply.answer) {
        if (m_answers.size() >= kMaxQueuedAnswers)
            m_answers.pop_front();
        m_answers.push_back(makeAnswer(request->sequence, *reply.answer));
    }
    if (reply.changed)
        persist();
    return UsbSuccess;
}

int UsbBus::takeAnswer(unsigned char *data, int length, int *transferred, const SimEnvironment &environment)
{
    std::vector<uint8_t> answer = std::move(m_answers.front());
    m_answers.pop_front();
    if (environment.shortAnswers)
        answer.resize(2 + (answer.size() - 2) / 2);
    const std::size_t copied = std::min(answer.size(), static_cast<std::size_t>(length));
    if (copied > 0)
        std::memcpy(data, answer.data(), copied);
    if (transferred)
        *transferred = static_cast<int>(copied);
    // Like libusb: a buffer too small for what the device sent is an overflow.
    return copied < answer.size() ? UsbErrorOverflow : UsbSuccess;
}

} // namespace rv::usbsim
