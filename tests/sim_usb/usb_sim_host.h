#pragma once
// A minimal host for the emulated USB device: it loads the library by its full path and talks to
// the board through the seven libusb functions, building requests from the wire format:
//   request: u16 sequence | u16 endpoint id (bit 15: answer wanted) | u16 answer length | payload | u16 trailer
//   answer:  u16 sequence echo | data
// The trailer is 1 for endpoint 0 and the description's CRC16 (poly 0x3D65, init 1) otherwise.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device_handle;

namespace rv::test::usbsim {

using Bytes = std::vector<uint8_t>;

// libusb's codes as the program sees them.
enum : int {
    kSuccess = 0,
    kErrorInvalidParam = -2,
    kErrorNoDevice = -4,
    kErrorNotFound = -5,
    kErrorBusy = -6,
    kErrorTimeout = -7,
};

constexpr uint16_t kVendorId = 0x1209;
constexpr uint16_t kProductId = 0x0D32;
constexpr unsigned char kOut = 0x03;
constexpr unsigned char kIn = 0x83;

struct LibUsb
{
    int (*init)(libusb_context **);
    libusb_device_handle *(*open)(libusb_context *, uint16_t, uint16_t);
    int (*claim)(libusb_device_handle *, int);
    int (*release)(libusb_device_handle *, int);
    void (*close)(libusb_device_handle *);
    int (*bulk)(libusb_device_handle *, unsigned char, unsigned char *, int, int *, unsigned int);
    const char *(*errorName)(int);
    libusb_context *context = nullptr;

    // The library, loaded once per process from its build folder.
    static const LibUsb &get();
};

uint16_t crc16(const QByteArray &bytes);
Bytes requestPacket(uint16_t sequence, uint16_t endpointId, bool wantsAnswer, uint16_t answerLength,
                    const Bytes &payload, uint16_t trailer);
Bytes le32(uint32_t value);
Bytes floatBytes(float value);
float floatFrom(const Bytes &data);
int64_t signedFrom(const Bytes &data); // little-endian, sign-extended from its own width
std::string hex(const Bytes &bytes);

QByteArray fixtureBytes();

// Path -> (id, type) of a description, for finding endpoints by name.
struct Endpoint
{
    int id = -1;
    QString type;
};
QHash<QString, Endpoint> endpointsOf(const QByteArray &description);

// One host session: an opened and claimed board.
class Host
{
public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    bool open();     // open + claim interface 2
    void close();
    libusb_device_handle *handle() const { return m_handle; }

    struct Transfer
    {
        int result = 0;
        Bytes bytes; // the whole answer, sequence echo included
    };
    int send(const Bytes &packet);
    Transfer receive(unsigned int timeoutMs = 1000);

    // A request with the right trailer and a fresh sequence number; receives when an answer is wanted.
    Transfer request(uint16_t endpointId, bool wantsAnswer, uint16_t answerLength, const Bytes &payload = {});
    uint16_t nextSequence();
    uint16_t lastSequence() const { return m_sequence; }

    // Typed helpers over request(); a read answers its data bytes (empty on failure).
    Bytes read(const QString &path);
    Bytes read(int id, uint16_t size);
    double readNumber(const QString &path);
    void write(const QString &path, const Bytes &payload);
    void writeFloat(const QString &path, float value) { write(path, floatBytes(value)); }
    void writeInt(const QString &path, uint32_t value) { write(path, le32(value)); }
    void call(const QString &path);

    QByteArray fetchDescription(std::vector<int> *chunkSizes = nullptr);

    // The description the board serves by default, fetched once; ids and CRC come from it.
    static const QByteArray &defaultDescription();
    Endpoint endpoint(const QString &path) const;
    void useDescription(const QByteArray &description);

private:
    libusb_device_handle *m_handle = nullptr;
    uint16_t m_sequence = 0;
    uint16_t m_crc = 0;
    QHash<QString, Endpoint> m_endpoints;
};

// Each test gets its own board: a state file of its own and no switches set.
class UsbSimTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QString statePath() const { return m_statePath; }
    QString tempPath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_statePath;
};

void setSwitch(const char *name, bool on);

} // namespace rv::test::usbsim
