/*
 * Loads the emulated USB library at run time and gives the tests a small host that talks to the
 * board over bulk transfers, modelled on the real libusb calls. LibUsb::get opens the library once
 * and resolves its functions, and every Host goes through that one table. A Host must open()
 * before it sends. Each request packet carries a sequence number, an endpoint id, an answer
 * length, a payload and a trailer; the trailer is the crc16 of the description, or 1 for endpoint
 * 0. A global test environment fetches the default description once, before any test, and each new
 * Host turns it into a path-to-endpoint map so tests can name values by path. UsbSimTest gives
 * every test its own state file and clears the behaviour switches around it.
 */
#include "usb_sim_host.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <dlfcn.h>

// Where the real libusb header is installed, check that the functions are called with exactly the
// types the real library declares.
#if __has_include(<libusb-1.0/libusb.h>)
#include <libusb-1.0/libusb.h>
// These checks compare each member's function-pointer type with the real declaration, so a
// signature that drifts from real libusb stops the build instead of corrupting calls at run time.
static_assert(std::is_same_v<decltype(rv::test::usbsim::LibUsb::init), decltype(&::libusb_init)>);
static_assert(std::is_same_v<decltype(rv::test::usbsim::LibUsb::open), decltype(&::libusb_open_device_with_vid_pid)>);
static_assert(std::is_same_v<decltype(rv::test::usbsim::LibUsb::claim), decltype(&::libusb_claim_interface)>);
static_assert(std::is_same_v<decltype(rv::test::usbsim::LibUsb::release), decltype(&::libusb_release_interface)>);
static_assert(std::is_same_v<decltype(rv::test::usbsim::LibUsb::close), decltype(&::libusb_close)>);
static_assert(std::is_same_v<decltype(rv::test::usbsim::LibUsb::bulk), decltype(&::libusb_bulk_transfer)>);
static_assert(std::is_same_v<decltype(rv::test::usbsim::LibUsb::errorName), decltype(&::libusb_error_name)>);
#endif

namespace rv::test::usbsim {

namespace {

// Empty until DefaultDescription::SetUp fills it. A Host built before then, including the one
// inside SetUp, starts with no endpoints and a trailer of zero.
QByteArray g_defaultDescription;

// Aborts on a missing symbol rather than leave a null function pointer to be called later in some
// unrelated test.
template<typename Fn>
void resolve(void *library, const char *name, Fn &target)
{
    void *symbol = dlsym(library, name);
    if (!symbol) {
        std::fprintf(stderr, "emulated USB device lacks %s\n", name);
        std::abort();
    }
    target = reinterpret_cast<Fn>(symbol);
}

// Fetches the default description once, before any test, on a board of its own.
class DefaultDescription : public ::testing::Environment
{
public:
    // The state variable is pointed at a throwaway file for this one fetch and then restored, so
    // the describing board leaves nothing in any test's state.
    void SetUp() override
    {
        QTemporaryDir dir;
        const QByteArray saved = qgetenv("ROTAVISOR_USB_SIM_STATE");
        qputenv("ROTAVISOR_USB_SIM_STATE", dir.filePath(QStringLiteral("describe.json")).toLocal8Bit());
        {
            // The Host sits in its own scope so that its destructor closes the handle before the
            // environment variable is restored.
            Host host;
            ASSERT_TRUE(host.open());
            g_defaultDescription = host.fetchDescription();
        }
        qputenv("ROTAVISOR_USB_SIM_STATE", saved);
        ASSERT_FALSE(g_defaultDescription.isEmpty());
    }
};

// Registering during static initialisation means the environment exists before RUN_ALL_TESTS
// starts. The test framework then owns the object.
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new DefaultDescription);

} // namespace

const LibUsb &LibUsb::get()
{
    // A function-local static runs the lambda once, on first use, even with several threads.
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps them from clashing with a
    // real libusb in the same process.
    static const LibUsb usb = [] {
        void *library = dlopen(RV_USB_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", RV_USB_SIM_LIBRARY, dlerror());
            std::abort();
        }
        LibUsb loaded{};
        resolve(library, "libusb_init", loaded.init);
        resolve(library, "libusb_open_device_with_vid_pid", loaded.open);
        resolve(library, "libusb_claim_interface", loaded.claim);
        resolve(library, "libusb_release_interface", loaded.release);
        resolve(library, "libusb_close", loaded.close);
        resolve(library, "libusb_bulk_transfer", loaded.bulk);
        resolve(library, "libusb_error_name", loaded.errorName);
        // Fills context, which every later open call is handed.
        loaded.init(&loaded.context);
        return loaded;
    }();
    return usb;
}

// Works a bit at a time, most significant bit first, with polynomial 0x3D65, initial value 1 and
// no final XOR. Each byte is XORed into the high byte before its eight shift steps.
uint16_t crc16(const QByteArray &bytes)
{
    uint16_t crc = 1;
    for (char c : bytes) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x3D65) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// Layout, all little-endian: sequence, id, answer length, payload, trailer, which is eight bytes
// around the payload. For example, sequence 0x81, endpoint 2 with an answer wanted, length 4 and
// trailer 0xC1A0 give 81 00 02 80 04 00 a0 c1.
Bytes requestPacket(uint16_t sequence, uint16_t endpointId, bool wantsAnswer, uint16_t answerLength,
                    const Bytes &payload, uint16_t trailer)
{
    // Bit 15 of the id marks a request that expects an answer; endpoint ids must therefore fit in
    // 15 bits.
    const uint16_t id = endpointId | (wantsAnswer ? 0x8000 : 0);
    Bytes packet;
    packet.reserve(8 + payload.size());
    const auto put16 = [&packet](uint16_t value) {
        packet.push_back(static_cast<uint8_t>(value));
        packet.push_back(static_cast<uint8_t>(value >> 8));
    };
    put16(sequence);
    put16(id);
    put16(answerLength);
    for (uint8_t b : payload)
        packet.push_back(b);
    put16(trailer);
    return packet;
}

Bytes le32(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

Bytes floatBytes(float value)
{
    return le32(std::bit_cast<uint32_t>(value));
}

// Any size other than four returns -12345.0f, so a short or failed read shows up in a comparison
// instead of passing as zero. The bytes are little-endian, with data[0] as the lowest.
float floatFrom(const Bytes &data)
{
    if (data.size() != 4)
        return -12345.0f;
    uint32_t raw = 0;
    for (int i = 3; i >= 0; --i)
        raw = (raw << 8) | data[static_cast<std::size_t>(i)];
    return std::bit_cast<float>(raw);
}

// Reads little-endian, then sign-extends by shifting the top byte into bit 63 and shifting back
// arithmetically. For example, {0xFF, 0xFF} gives raw 0xFFFF and shift 48, which yields -1. Empty
// input or more than eight bytes gives 0.
int64_t signedFrom(const Bytes &data)
{
    if (data.empty() || data.size() > 8)
        return 0;
    uint64_t raw = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        raw = (raw << 8) | data[i];
    const int shift = 64 - 8 * static_cast<int>(data.size());
    return shift == 0 ? static_cast<int64_t>(raw) : static_cast<int64_t>(raw << shift) >> shift;
}

std::string hex(const Bytes &bytes)
{
    std::string text;
    // Four characters hold two hex digits plus the terminating NUL.
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

QByteArray fixtureBytes()
{
    QFile file(QStringLiteral(RV_ODRIVE_FIXTURE));
    // An unreadable fixture yields an empty array, which the comparisons that use it then fail on.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// Walks the tree depth-first and joins names with dots. An entry without an id, such as an object
// or function, is still not registered itself but its members are. A function's inputs and outputs
// are registered as path.argument. A repeated path keeps the last entry inserted.
void collect(const QJsonArray &entries, const QString &prefix, QHash<QString, Endpoint> &out)
{
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QString path = prefix + entry.value(QStringLiteral("name")).toString();
        if (entry.contains(QStringLiteral("id")))
            out.insert(path, {entry.value(QStringLiteral("id")).toInt(), entry.value(QStringLiteral("type")).toString()});
        for (const char *key : {"inputs", "outputs"}) {
            for (const QJsonValue &argument : entry.value(QLatin1String(key)).toArray()) {
                const QJsonObject a = argument.toObject();
                out.insert(path + u'.' + a.value(QStringLiteral("name")).toString(),
                           {a.value(QStringLiteral("id")).toInt(), a.value(QStringLiteral("type")).toString()});
            }
        }
        collect(entry.value(QStringLiteral("members")).toArray(), path + u'.', out);
    }
}

// endsWith covers both signed and unsigned forms, for example "int32" and "uint32". Every other
// type, such as bool or uint8, is treated as one byte.
uint16_t sizeOf(const QString &type)
{
    if (type == u"float" || type.endsWith(u"int32"))
        return 4;
    if (type.endsWith(u"int16"))
        return 2;
    if (type.endsWith(u"int64"))
        return 8;
    return 1;
}

} // namespace

QHash<QString, Endpoint> endpointsOf(const QByteArray &description)
{
    QHash<QString, Endpoint> out;
    // Text that is not a JSON array parses to an empty array, so the result is an empty map.
    collect(QJsonDocument::fromJson(description).array(), QString(), out);
    return out;
}

Host::Host()
{
    if (!g_defaultDescription.isEmpty())
        useDescription(g_defaultDescription);
}

Host::~Host()
{
    close();
}

const QByteArray &Host::defaultDescription()
{
    return g_defaultDescription;
}

void Host::useDescription(const QByteArray &description)
{
    // The trailer for every endpoint other than 0 has to match the description the board serves,
    // so it changes together with the endpoint map.
    m_crc = crc16(description);
    m_endpoints = endpointsOf(description);
}

Endpoint Host::endpoint(const QString &path) const
{
    const Endpoint found = m_endpoints.value(path);
    // An unknown path falls back to a default-constructed Endpoint; the check records a nonfatal
    // failure only when that id is negative, and the call goes on regardless.
    EXPECT_GE(found.id, 0) << "no endpoint " << path.toStdString();
    return found;
}

bool Host::open()
{
    const LibUsb &usb = LibUsb::get();
    // While the board is rebooting or unplugged this returns null, and open() then reports false
    // so callers can poll.
    m_handle = usb.open(usb.context, kVendorId, kProductId);
    if (!m_handle)
        return false;
    // Interface 2 carries the bulk endpoints. If the claim fails, close() releases the handle, so
    // m_handle is null afterwards.
    if (usb.claim(m_handle, 2) != kSuccess) {
        close();
        return false;
    }
    return true;
}

void Host::close()
{
    // Safe to call twice, and the destructor relies on that after an explicit close.
    if (!m_handle)
        return;
    const LibUsb &usb = LibUsb::get();
    usb.release(m_handle, 2);
    usb.close(m_handle);
    m_handle = nullptr;
}

uint16_t Host::nextSequence()
{
    // Keeps the sequence within 15 bits and always sets bit 7. For example, 0x80 becomes 0x81, and
    // 0x7FFF wraps to 0x80.
    m_sequence = static_cast<uint16_t>(((m_sequence + 1) & 0x7FFF) | 0x80);
    return m_sequence;
}

int Host::send(const Bytes &packet)
{
    // The bulk call takes a non-const pointer, so the packet is copied rather than cast.
    Bytes buffer = packet;
    int transferred = -1;
    const int result = LibUsb::get().bulk(m_handle, kOut, buffer.data(), static_cast<int>(buffer.size()),
                                          &transferred, 1000);
    if (result == kSuccess) {
        EXPECT_EQ(transferred, static_cast<int>(packet.size()));
    }
    return result;
}

Host::Transfer Host::receive(unsigned int timeoutMs)
{
    Transfer transfer;
    // Only the first transferred bytes are kept; the 0xEE fill never reaches the caller.
    Bytes buffer(64, 0xEE);
    int transferred = -1;
    transfer.result = LibUsb::get().bulk(m_handle, kIn, buffer.data(), 64, &transferred, timeoutMs);
    if (transferred > 0)
        transfer.bytes.assign(buffer.begin(), buffer.begin() + transferred);
    return transfer;
}

Host::Transfer Host::request(uint16_t endpointId, bool wantsAnswer, uint16_t answerLength, const Bytes &payload)
{
    // Endpoint 0 (the description) always takes trailer 1, so the description can be fetched
    // before its checksum is known.
    const uint16_t trailer = endpointId == 0 ? 1 : m_crc;
    Transfer transfer;
    transfer.result = send(requestPacket(nextSequence(), endpointId, wantsAnswer, answerLength, payload, trailer));
    // A failed send, or a request that wants no answer, returns the send result with no bytes.
    if (transfer.result == kSuccess && wantsAnswer)
        transfer = receive();
    return transfer;
}

Bytes Host::read(int id, uint16_t size)
{
    const Transfer transfer = request(static_cast<uint16_t>(id), true, size);
    // Every answer starts with two bytes ahead of the data, which are dropped here; a failed or
    // shorter answer gives empty bytes.
    if (transfer.result != kSuccess || transfer.bytes.size() < 2)
        return {};
    return Bytes(transfer.bytes.begin() + 2, transfer.bytes.end());
}

Bytes Host::read(const QString &path)
{
    const Endpoint e = endpoint(path);
    return read(e.id, sizeOf(e.type));
}

double Host::readNumber(const QString &path)
{
    const Endpoint e = endpoint(path);
    const Bytes data = read(e.id, sizeOf(e.type));
    if (e.type == u"float")
        return floatFrom(data);
    // Types starting with "int" are sign-extended. Anything else that is not float, including uint
    // and bool, is read as unsigned little-endian.
    if (e.type.startsWith(u"int"))
        return static_cast<double>(signedFrom(data));
    uint64_t raw = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        raw = (raw << 8) | data[i];
    return static_cast<double>(raw);
}

void Host::write(const QString &path, const Bytes &payload)
{
    EXPECT_EQ(request(static_cast<uint16_t>(endpoint(path).id), false, 0, payload).result, kSuccess);
}

void Host::call(const QString &path)
{
    // Functions are triggered with no answer requested; the 64 is only the answer length written
    // into the packet.
    EXPECT_EQ(request(static_cast<uint16_t>(endpoint(path).id), false, 64).result, kSuccess);
}

QByteArray Host::fetchDescription(std::vector<int> *chunkSizes)
{
    QByteArray text;
    // A real description is well under a thousand chunks; the bound only stops a runaway test.
    for (int requests = 0; requests < 100000; ++requests) {
        // The payload is the offset of the next chunk, which is the number of bytes gathered so
        // far.
        const Transfer transfer = request(0, true, 64, le32(static_cast<uint32_t>(text.size())));
        if (transfer.result != kSuccess || transfer.bytes.size() < 2)
            break;
        if (chunkSizes)
            chunkSizes->push_back(static_cast<int>(transfer.bytes.size()) - 2);
        // An answer with only its two leading bytes marks the end of the description and is
        // recorded in chunkSizes as size 0.
        if (transfer.bytes.size() == 2)
            break;
        text.append(reinterpret_cast<const char *>(transfer.bytes.data()) + 2,
                    static_cast<qsizetype>(transfer.bytes.size() - 2));
    }
    return text;
}

void setSwitch(const char *name, bool on)
{
    if (on)
        qputenv(name, "1");
    else
        qunsetenv(name);
}

void UsbSimTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised test names contain '/', which would otherwise turn part of the name into a
    // directory.
    m_statePath = m_dir.filePath(QStringLiteral("%1.%2.json").arg(info->test_suite_name(), info->name()).replace(u'/', u'_'));
    qputenv("ROTAVISOR_USB_SIM_STATE", m_statePath.toLocal8Bit());
    // Clearing the switches here keeps one test's leftovers from reaching the next, since the
    // environment is shared by the whole process.
    for (const char *name : {"ROTAVISOR_USB_SIM_JSON", "ROTAVISOR_USB_SIM_UNPLUGGED", "ROTAVISOR_USB_SIM_SILENT",
                             "ROTAVISOR_USB_SIM_SHORT"})
        qunsetenv(name);
}

void UsbSimTest::TearDown()
{
    for (const char *name : {"ROTAVISOR_USB_SIM_JSON", "ROTAVISOR_USB_SIM_UNPLUGGED", "ROTAVISOR_USB_SIM_SILENT",
                             "ROTAVISOR_USB_SIM_SHORT"})
        qunsetenv(name);
}

} // namespace rv::test::usbsim
