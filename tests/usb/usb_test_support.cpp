/*
 * Supplies the emulated USB board each test runs against and a libusb device wrapper that records
 * every request sent to the device. SetUp points the board's state file into a fresh temporary
 * folder, selects the built-in description and turns the three fault switches off, then loads
 * libusb and checks that the emulated library was the one found; TearDown turns the switches off
 * again. TappedDevice decodes each bulk write to endpoint 0x03 into a WireRequest under a mutex
 * and passes the transfer on unchanged. writeInt, writeFloat, readOf and callOf build the
 * WireRequests a test expects, looking ids up by path in a connected transport's tree.
 */
#include "usb/usb_test_support.h"

#include "odrive/libusb_loader.h"
#include "transport/usb_transport.h"

#include <bit>
#include <ostream>

namespace rv::test {

namespace {

// Four bytes, lowest first: 0x01020304 gives 04 03 02 01.
QByteArray le32(std::uint32_t v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A path missing from the tree records a failure and gives -1, so an expected request built from
// it never matches.
int idOf(UsbTransport &t, const char *path)
{
    const Endpoint *node = t.find(endpointPath(path));
    EXPECT_NE(node, nullptr) << path;
    return node ? node->id() : -1;
}

} // namespace

void setSimSwitch(const char *name, bool on)
{
    qputenv(name, on ? "1" : "0");
}

void useSimDescription(const QString &path)
{
    qputenv("ROTAVISOR_USB_SIM_JSON", path.toLocal8Bit());
}

void UsbSimFixture::SetUp()
{
    // The state file goes in this test's own temporary folder, so no test sees another's board.
    ASSERT_TRUE(m_dir.isValid());
    // Every variable the board reads is defined here, before any USB thread runs, so that later
    // changes only replace values and never reallocate the environment under a reader.
    qputenv("ROTAVISOR_USB_SIM_STATE", m_dir.filePath(QStringLiteral("board.json")).toLocal8Bit());
    useSimDescription(QString());
    for (const char *name : {"ROTAVISOR_USB_SIM_UNPLUGGED", "ROTAVISOR_USB_SIM_SILENT", "ROTAVISOR_USB_SIM_SHORT"})
        setSimSwitch(name, false);
    // The library must load, and from its soname, which shows it was found through the library
    // path.
    const auto lib = LibUsb::load();
    ASSERT_TRUE(lib) << "the emulated libusb must be on LD_LIBRARY_PATH";
    ASSERT_EQ(lib->origin, QString::fromLatin1(LibUsb::kSoname));
}

void UsbSimFixture::TearDown()
{
    useSimDescription(QString());
    for (const char *name : {"ROTAVISOR_USB_SIM_UNPLUGGED", "ROTAVISOR_USB_SIM_SILENT", "ROTAVISOR_USB_SIM_SHORT"})
        setSimSwitch(name, false);
}

std::ostream &operator<<(std::ostream &out, const WireRequest &r)
{
    return out << "{id " << r.id << (r.answer ? " answer " : " ") << r.answerLength << " ["
               << r.payload.toHex(' ').toStdString() << "]}";
}

TappedDevice::TappedDevice() : m_inner(LibUsb::load())
{
}

int TappedDevice::bulkTransfer(std::uint8_t endpointAddress, std::span<std::uint8_t> buffer, int &transferred,
                               unsigned timeoutMs)
{
    // Requests shorter than 8 bytes are passed on without being recorded.
    if (endpointAddress == 0x03 && buffer.size() >= 8) {
        const auto b = [&](std::size_t i) { return static_cast<int>(buffer[i]); };
        WireRequest r;
        // Bytes 2–3 hold the id little-endian, with bit 15 flagging an answer; 05 80 gives id 5
        // with answer set.
        const int id = b(2) | (b(3) << 8);
        r.id = id & 0x7FFF;
        r.answer = (id & 0x8000) != 0;
        r.answerLength = b(4) | (b(5) << 8);
        // The payload starts at byte 6 and leaves out the last 2 bytes.
        r.payload = QByteArray(reinterpret_cast<const char *>(buffer.data()) + 6,
                               static_cast<qsizetype>(buffer.size()) - 8);
        std::lock_guard lock(m_mutex);
        m_requests.push_back(r);
    }
    // Every transfer is forwarded unchanged, recorded or not.
    return m_inner.bulkTransfer(endpointAddress, buffer, transferred, timeoutMs);
}

std::vector<WireRequest> TappedDevice::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TappedDevice::clear()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

WireRequest writeInt(UsbTransport &t, const char *path, std::int32_t value)
{
    // A write asks for no answer and carries the 4-byte little-endian value.
    return {idOf(t, path), false, 0, le32(static_cast<std::uint32_t>(value))};
}

WireRequest writeFloat(UsbTransport &t, const char *path, float value)
{
    return {idOf(t, path), false, 0, le32(std::bit_cast<std::uint32_t>(value))};
}

WireRequest readOf(UsbTransport &t, const char *path, int size)
{
    return {idOf(t, path), true, size, QByteArray()};
}

WireRequest callOf(UsbTransport &t, const char *path)
{
    // A call asks for no answer, with an answer length of 64 and no payload.
    return {idOf(t, path), false, 64, QByteArray()};
}

QByteArray smallDescription()
{
    return QByteArrayLiteral(R"([
{"name":"","id":0,"type":"json","access":"r"},
{"name":"vbus_voltage","id":1,"type":"uint64","access":"r"},
{"name":"fw_version_major","id":2,"type":"uint8","access":"r"},
{"name":"fw_version_minor","id":3,"type":"uint8","access":"r"},
{"name":"axis0","type":"object","members":[
  {"name":"current_state","id":4,"type":"uint8","access":"r"},
  {"name":"encoder","type":"object","members":[
    {"name":"pos_estimate","id":5,"type":"uint32","access":"r"},
    {"name":"config","type":"object","members":[
      {"name":"index_offset","id":6,"type":"float","access":"rw"},
      {"name":"direction","id":7,"type":"float","access":"rw"}]}]},
  {"name":"controller","type":"object","members":[
    {"name":"config","type":"object","members":[
      {"name":"control_mode","id":8,"type":"float","access":"rw"}]}]}]}
])");
}

} // namespace rv::test
