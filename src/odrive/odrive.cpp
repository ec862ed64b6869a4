#include "odrive/odrive.h"

#include "logging/debuglogger.h"
#include "odrive/libusb_bulk_device.h"
#include "odrive/odrive_packet.h"
#include "odrive/usb_access.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace rv {

namespace {

const QString kErrorSep = QStringLiteral(", error: ");
const QString kExceptionPrefix = QStringLiteral("Exception: ");

QString retSuffix(int code)
{
    return QStringLiteral("(ret=") + QString::number(code) + QLatin1Char(')');
}

// A double too large for a single becomes an infinity of the same sign, as the conversion would
// on any IEEE machine, without the undefined behaviour of an out-of-range cast.
float toSingle(double value)
{
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

QByteArray littleEndian32(std::uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::uint32_t readLittleEndian32(const QByteArray &bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

} // namespace

ODrive::ODrive(const UiContext &uiContext) : ODrive(uiContext, std::make_unique<LibUsbBulkDevice>(LibUsb::load()))
{
}

ODrive::ODrive(const UiContext &uiContext, std::unique_ptr<UsbBulkDevice> device)
    : m_ui(uiContext), m_device(std::move(device))
{
}

ODrive::~ODrive()
{
    disconnect();
}

QString ODrive::local(const char *phrase) const
{
    return m_ui.toLocal(QString::fromUtf8(phrase));
}

bool ODrive::isAvailable()
{
    // An open handle outlives the device it was opened on, so it proves nothing: a claimed
    // device is asked for the first chunk of its description (it answers at once), an unclaimed
    // handle is opened afresh. Either finds an unplugged device gone.
    if (m_connected) {
        const auto answer = endpointRequest(0, QByteArray(4, '\0'), true, kAnswerBufferSize);
        if (answer && !answer.value().isEmpty() && m_connected)
            return true;
        DebugLogger::w(QStringLiteral("USB device does not answer any more; opening it afresh"));
        disconnect();
    } else {
        m_device->close();
    }
    if (m_device->open(kVendorId, kProductId)) {
        m_accessDeniedNodes.clear();
        return true;
    }
    // A motor that is plugged in but not ours to open looks like no motor to libusb; say why,
    // once per device.
    const QStringList denied = inaccessibleUsbDevices(kVendorId, kProductId);
    if (denied != m_accessDeniedNodes) {
        for (const QString &node : denied) {
            if (!m_accessDeniedNodes.contains(node))
                DebugLogger::e(usbAccessDeniedText(node));
        }
        m_accessDeniedNodes = denied;
    }
    return false;
}

bool ODrive::connect()
{
    // An open handle (left by isAvailable) is reused rather than opened a second time.
    if (!m_device->open(kVendorId, kProductId)) {
        m_connected = false;
        return false;
    }
    const int rc = m_device->claimInterface(kInterfaceNumber);
    if (rc != 0) {
        DebugLogger::e(local("声明USB接口2出现异常") + kErrorSep + QString::number(rc));
        // A handle whose claim failed is often stale (the device was replugged); the next
        // attempt opens a fresh one.
        m_device->close();
        m_connected = false;
        return false;
    }
    m_connected = true;
    return true;
}

void ODrive::disconnect()
{
    if (m_device->isOpen()) {
        m_device->releaseInterface(kInterfaceNumber);
        m_device->close();
    }
    m_connected = false;
}

UsbResult<QByteArray> ODrive::endpointRequest(std::uint16_t endpointId, QByteArrayView payload, bool ackRequested,
                                              std::uint16_t answerLength)
{
    QByteArray answer;
    const auto r = request(endpointId, payload, ackRequested, answerLength, answer);
    if (!r)
        return UsbResult<QByteArray>::failure(r.error());
    return UsbResult<QByteArray>::success(std::move(answer));
}

UsbResult<qsizetype> ODrive::endpointRequestAppending(std::uint16_t endpointId, QByteArrayView payload,
                                                      std::uint16_t answerLength, QByteArray &out)
{
    return request(endpointId, payload, true, answerLength, out);
}

UsbResult<qsizetype> ODrive::request(std::uint16_t endpointId, QByteArrayView payload, bool ackRequested,
                                     std::uint16_t answerLength, QByteArray &answerOut)
{
    if (m_errorCount > kMaxErrorCount) {
        disconnect();
        m_errorCount = 0;
        return UsbResult<qsizetype>::success(0);
    }
    const std::uint16_t id = ackRequested ? (endpointId | odrive_packet::kAckFlag) : endpointId;
    m_seqNo = odrive_packet::nextSequenceNumber(m_seqNo);

    const auto received = exchange(id, payload, answerLength, answerOut);
    if (!received) {
        m_failureLogs.request.log(LogLevel::Error, local("收发USB数据出现异常") + kErrorSep + received.error());
        ++m_errorCount;
        return UsbResult<qsizetype>::failure(received.error());
    }
    m_failureLogs.transfer.flush();
    m_failureLogs.request.flush();
    if (!ackRequested)
        return UsbResult<qsizetype>::success(0);
    if (received.value() < odrive_packet::kAnswerHeaderSize) {
        ++m_errorCount;
        return UsbResult<qsizetype>::success(0);
    }
    return UsbResult<qsizetype>::success(received.value() - odrive_packet::kAnswerHeaderSize);
}

QString ODrive::transferFailure(const char *phrase, int code)
{
    m_failureLogs.transfer.log(LogLevel::Warning, local(phrase) + retSuffix(code) + kErrorSep + m_device->errorName(code));
    return kExceptionPrefix + local("收发USB数据出现异常") + retSuffix(code);
}

// One packet out and, when `id` asks for it, the answer in: the count of bytes received (sequence
// echo included), the bytes after the echo appended to `answerOut`. The echoed sequence number is
// not compared: requests never overlap.
UsbResult<int> ODrive::exchange(std::uint16_t id, QByteArrayView payload, std::uint16_t answerLength,
                                QByteArray &answerOut)
{
    if (!m_connected)
        return UsbResult<int>::failure(kExceptionPrefix + local("ODrive未连接"));

    odrive_packet::writeOdrivePacket(m_packet, m_jsonCrc, m_seqNo, id, answerLength, payload);
    int transferred = 0;
    int rc = m_device->bulkTransfer(kOutEndpoint,
                                    std::span(reinterpret_cast<std::uint8_t *>(m_packet.data()),
                                              static_cast<std::size_t>(m_packet.size())),
                                    transferred, kTransferTimeoutMs);
    if (rc != 0)
        return UsbResult<int>::failure(transferFailure("发送USB数据出现错误", rc));
    if (!(id & odrive_packet::kAckFlag))
        return UsbResult<int>::success(0);

    std::array<std::uint8_t, kAnswerBufferSize> buffer{};
    rc = m_device->bulkTransfer(kInEndpoint, buffer, transferred, kTransferTimeoutMs);
    if (rc != 0)
        return UsbResult<int>::failure(transferFailure("接收USB数据出现错误", rc));
    const int count = std::clamp(transferred, 0, kAnswerBufferSize);
    if (count > odrive_packet::kAnswerHeaderSize)
        answerOut.append(reinterpret_cast<const char *>(buffer.data()) + odrive_packet::kAnswerHeaderSize,
                         count - odrive_packet::kAnswerHeaderSize);
    return UsbResult<int>::success(count);
}

double ODrive::getFloat(std::uint16_t id)
{
    const auto answer = endpointRequest(id, {}, true, 4);
    QString failure = answer ? QString() : answer.error();
    if (answer && answer.value().size() < 4)
        failure = kExceptionPrefix + local("浮点数数据长度不足");
    if (!failure.isEmpty()) {
        m_failureLogs.getFloat.log(LogLevel::Error, local("获取浮点数数据出现异常") + kErrorSep + failure);
        return 0.0;
    }
    m_failureLogs.getFloat.flush();
    return static_cast<double>(std::bit_cast<float>(readLittleEndian32(answer.value())));
}

std::int64_t ODrive::getInt(std::uint16_t id, int size)
{
    QString failure;
    std::int64_t value = 0;
    if (size != 1 && size != 2 && size != 4) {
        // Nothing to ask the device for: no endpoint type has such a size.
        failure = kExceptionPrefix + local("不支持的整数长度");
    } else if (const auto answer = endpointRequest(id, {}, true, static_cast<std::uint16_t>(size)); !answer) {
        failure = answer.error();
    } else if (const QByteArray &bytes = answer.value(); bytes.size() < size) {
        failure = kExceptionPrefix + local("整数数据长度不足");
    } else {
        const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
        if (size == 1)
            value = b(0);
        else if (size == 2)
            value = static_cast<std::int16_t>(b(0) | (b(1) << 8));
        else
            value = static_cast<std::int32_t>(readLittleEndian32(bytes));
    }
    if (!failure.isEmpty()) {
        m_failureLogs.getInt.log(LogLevel::Error, local("获取整数数据出现异常") + kErrorSep + failure);
        return 0;
    }
    m_failureLogs.getInt.flush();
    return value;
}

void ODrive::setFloat(std::uint16_t id, double value)
{
    const auto payload = littleEndian32(std::bit_cast<std::uint32_t>(toSingle(value)));
    if (const auto r = endpointRequest(id, payload, false, 0); !r)
        m_failureLogs.setFloat.log(LogLevel::Error, local("设置浮点数数据出现异常") + kErrorSep + r.error());
    else
        m_failureLogs.setFloat.flush();
}

void ODrive::setInt(std::uint16_t id, std::int64_t value)
{
    const auto payload = littleEndian32(static_cast<std::uint32_t>(value));
    if (const auto r = endpointRequest(id, payload, false, 0); !r)
        m_failureLogs.setInt.log(LogLevel::Error, local("设置整数数据出现异常") + kErrorSep + r.error());
    else
        m_failureLogs.setInt.flush();
}

void ODrive::callFunction(std::uint16_t id)
{
    // A call announces 64 answer bytes although none is awaited: that is how calls are encoded.
    if (const auto r = endpointRequest(id, {}, false, kAnswerBufferSize); !r)
        m_failureLogs.call.log(LogLevel::Error, local("调用函数出现异常") + kErrorSep + r.error());
    else
        m_failureLogs.call.flush();
}

} // namespace rv
