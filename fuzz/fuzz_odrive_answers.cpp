// Arbitrary device answers through the typed reads, writes and function calls of the endpoint
// tree.
//
// Input: a stream of bytes consumed as it is needed. Each operation takes one byte: the low five
// bits pick a node of a fixed tree (every property type and a few functions), the top bits what
// to do with it (read as integer, read as float, call with arguments, write). Each answer the
// device sends takes one byte more, and the bytes it announces: a byte with the top bit set is a
// transfer error (its low bits the code), otherwise its low six bits give the answer's length,
// which may exceed the 64-byte buffer (the count the library reports is not trusted).
//
// Invariants: integer reads stay within the range of their wire size, float reads are singles,
// function results never outnumber the outputs, the failure count stays within 0..6 and every
// sequence number sent has bit 7 set.
#include "fuzz_check.h"
#include "common/clock.h"
#include "logging/debuglogger.h"
#include "odrive/endpoint.h"
#include "odrive/json_interface.h"
#include "odrive/odrive.h"
#include "odrive/odrive_packet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using rv::fuzz::check;

constexpr const char *kDescription = R"([
  {"name":"f","id":1,"type":"float"},{"name":"u8","id":2,"type":"uint8"},{"name":"i8","id":3,"type":"int8"},
  {"name":"b","id":4,"type":"bool"},{"name":"u16","id":5,"type":"uint16"},{"name":"u32","id":6,"type":"uint32"},
  {"name":"i32","id":7,"type":"int32"},{"name":"u64","id":8,"type":"uint64"},{"name":"ref","id":9,"type":"endpoint_ref"},
  {"name":"o","type":"object","members":[{"name":"x","id":10,"type":"float"}]},
  {"name":"noid","type":"float"},{"name":"big","id":40000,"type":"uint32"},
  {"name":"save","id":20,"type":"function","inputs":[],"outputs":[{"name":"ok","id":21,"type":"bool","access":"r"}]},
  {"name":"mix","id":22,"type":"function",
   "inputs":[{"name":"n","id":23,"type":"int32","access":"rw"},{"name":"v","id":24,"type":"float","access":"rw"}],
   "outputs":[{"name":"a","id":25,"type":"float","access":"r"},{"name":"c","id":26,"type":"uint16","access":"r"},
              {"name":"d","id":27,"type":"uint64","access":"r"}]}
])";

class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A device whose answers come from the fuzz input.
class ScriptedDevice final : public rv::UsbBulkDevice
{
public:
    explicit ScriptedDevice(Input &input) : m_input(input) {}

    bool open(std::uint16_t, std::uint16_t) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    int claimInterface(int) override { return 0; }
    int releaseInterface(int) override { return 0; }
    void close() override { m_open = false; }
    QString errorName(int code) const override { return QStringLiteral("E") + QString::number(code); }

    int bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> buffer, int &transferred, unsigned) override
    {
        transferred = 0;
        if (!(endpoint & 0x80)) {
            check(buffer.size() >= 8, "request shorter than header and trailer");
            const unsigned seq = buffer[0] | (buffer[1] << 8);
            check((seq & 0x80) && seq < 0x8000, "sequence number");
            transferred = static_cast<int>(buffer.size());
            return 0;
        }
        const std::uint8_t head = m_input.next();
        if (head & 0x80)
            return -static_cast<int>(head & 0x0F) - 1;
        const std::size_t announced = (head & 0x3F) ? (head & 0x3F) + 4u : 0u; // up to 67
        const std::size_t n = std::min(announced, buffer.size());
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = m_input.next();
        transferred = static_cast<int>(announced); // may overstate what fits
        return 0;
    }

private:
    Input &m_input;
    bool m_open = false;
};

void collect(rv::Endpoint &node, std::vector<rv::Endpoint *> &out)
{
    for (auto &[name, child] : node.children()) {
        out.push_back(child.get());
        collect(*child, out);
    }
}

void checkInt(const rv::Endpoint &node, std::int64_t value)
{
    switch (rv::Endpoint::intReadSize(node.type())) {
    case 1: check(value >= 0 && value <= 255, "byte read out of range"); break;
    // Unsigned types read unsigned: "uint16" is 0..65535 (the only 2-byte type), "uint32"
    // 0..4294967295, "int32" the signed range.
    case 2: check(value >= 0 && value <= UINT16_MAX, "16-bit read out of range"); break;
    case 4:
        if (node.type() == QStringLiteral("uint32"))
            check(value >= 0 && value <= UINT32_MAX, "32-bit read out of range");
        else
            check(value >= INT32_MIN && value <= INT32_MAX, "32-bit read out of range");
        break;
    default: check(false, "integer read of an unreadable type");
    }
}

void checkFloat(double value)
{
    check(std::isnan(value) || static_cast<double>(static_cast<float>(value)) == value, "float read is not a single");
}

// Empties the debug log when an input ends.
struct LogClearedAfterInput
{
    ~LogClearedAfterInput() { rv::DebugLogger::clear(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Records kept from one input to the next look like leaks to the fuzzer, which then scans the
    // heap for them after many inputs; each input starts from an empty log instead.
    const LogClearedAfterInput clearLog;
    // A fixed UTC time stamp for log records: the real clock's local time looked the time zone up
    // (a stat of /etc/localtime) for every line.
    static const rv::ManualClock logClock(0, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
    static const bool once = (rv::DebugLogger::setClock(&logClock), true);
    (void)once;
    Input input(data, size);
    // Every input meets a device in its first state: a new one, built each time in the same place.
    // The tree, whose nodes point at that place, is built once: it is the same for every input.
    static std::optional<rv::ODrive> device;
    device.emplace(rv::DwLocalizations(false), std::make_unique<ScriptedDevice>(input));
    struct DeviceGoneAfterInput
    {
        ~DeviceGoneAfterInput() { device.reset(); }
    } deviceGone;
    rv::ODrive &odrive = *device;
    odrive.connect();
    static const std::vector<rv::Endpoint *> nodes = [&odrive] {
        static rv::Endpoint root(&odrive, 0, QString());
        rv::populateFromJson(&odrive, rv::decodeInterfaceDescription(kDescription).value(), root);
        std::vector<rv::Endpoint *> all;
        collect(root, all);
        return all;
    }();

    while (!input.empty()) {
        if (!odrive.isConnected())
            odrive.connect(); // as the link supervision would
        const std::uint8_t op = input.next();
        const rv::Endpoint &node = *nodes[(op & 0x1F) % nodes.size()];
        switch (op >> 6) {
        case 0:
            if (const auto v = node.toInt())
                checkInt(node, v.value());
            break;
        case 1:
            if (const auto v = node.toFloat())
                checkFloat(v.value());
            break;
        case 2: {
            const rv::Endpoint::Arguments args{rv::Number::integer(static_cast<std::int8_t>(input.next())),
                                               (op & 0x20) ? rv::Number::real(input.next() / 7.0)
                                                           : rv::Number::integer(input.next())};
            const auto r = node.callFunction(std::vector<rv::Number>(args.begin(), args.begin() + node.inputs().size() % 3));
            if (r) {
                check(r.value().size() <= node.outputs().size(), "more results than outputs");
                for (std::size_t i = 0; i < r.value().size(); ++i) {
                    if (r.value()[i].isReal())
                        checkFloat(r.value()[i].toDouble());
                }
            }
            break;
        }
        default:
            if (op & 0x20)
                node.setF(static_cast<std::int8_t>(input.next()) * 1e37);
            else
                node.setI(static_cast<std::int64_t>(input.next()) << 28);
            break;
        }
        check(odrive.errorCount() >= 0 && odrive.errorCount() <= rv::ODrive::kMaxErrorCount + 1, "failure count");
    }
    return 0;
}
