/*
 * Simulates the board's serial bootloader, which uses STM32 bootloader framing on a byte stream.
 * receive appends bytes to m_in and calls step until it runs out of input. Each state takes a
 * fixed-size frame or a frame whose size it reads from the frame's own first bytes, then passes it
 * to a handler that answers ACK or NACK and picks the next state. Faults from the options, written
 * as text such as "nack:erase:2", make a chosen step NACK or hang from its nth occurrence on. The
 * flash is either owned or borrowed, and the handlers reach it only through m_flash.
 */
#include "bootloader.h"

#include <QList>
#include <QStringList>

namespace rv::sim {

namespace {

constexpr char kSync = 0x7F;
constexpr char kAck = 0x79;
constexpr char kNack = 0x1F;

enum Command : std::uint8_t {
    kGet = 0x00,
    kGetVersion = 0x01,
    kGetId = 0x02,
    kReadMemory = 0x11,
    kGo = 0x21,
    kWriteMemory = 0x31,
    kExtendedErase = 0x44,
    kRestart = 0xB1, // the board's own: leave the bootloader, start the application
};

// What Get lists: the commands above that the STM32 framing defines.
constexpr std::array<std::uint8_t, 7> kListedCommands = {kGet,  kGetVersion,   kGetId,        kReadMemory,
                                                         kGo,   kWriteMemory,  kExtendedErase};

// Extended Erase special codes (in place of a page count).
constexpr int kFirstSpecialCode = 0xFFF0;
constexpr int kMassErase = 0xFFFF;
constexpr int kBank1Erase = 0xFFFE;
constexpr int kBank2Erase = 0xFFFD;

constexpr qsizetype kAddressFrameBytes = 5;

// Reads the byte as unsigned, so values above 0x7F do not sign-extend when they are shifted or
// XORed.
std::uint8_t at(QByteArrayView bytes, qsizetype i)
{
    return static_cast<std::uint8_t>(bytes[i]);
}

// The XOR checksum used by address, erase and write frames; for example 08 00 10 00 gives 0x18.
std::uint8_t xorOf(QByteArrayView bytes)
{
    std::uint8_t x = 0;
    for (char b : bytes)
        x ^= static_cast<std::uint8_t>(b);
    return x;
}

// Four address bytes (high first) and their XOR; nullopt when the checksum is wrong.
std::optional<std::uint32_t> addressOf(QByteArrayView frame)
{
    // The frame must hold at least five bytes, and callers pass exactly kAddressFrameBytes. For
    // example 08 00 10 00 18 yields 0x08001000.
    if (xorOf(frame.first(4)) != at(frame, 4))
        return std::nullopt;
    return static_cast<std::uint32_t>(at(frame, 0)) << 24 | static_cast<std::uint32_t>(at(frame, 1)) << 16
           | static_cast<std::uint32_t>(at(frame, 2)) << 8 | at(frame, 3);
}

QByteArray answer(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray out;
    for (std::uint8_t b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

QByteArray ack()
{
    return QByteArray(1, kAck);
}

QByteArray nack()
{
    return QByteArray(1, kNack);
}

} // namespace

// The format is reaction:step[:from]. Step names map to BootloaderStep by their position in the
// list, so the list must follow the enum's order. For example "silence:write-data:3" hangs the
// bootloader on the third write-data frame and on every one after it. When from is omitted, the
// field keeps its default.
std::optional<BootloaderFault> parseBootloaderFault(const QString &text)
{
    static const QStringList steps = {QStringLiteral("sync"),      QStringLiteral("erase"),
                                      QStringLiteral("page-list"), QStringLiteral("write-cmd"),
                                      QStringLiteral("write-address"), QStringLiteral("write-data"),
                                      QStringLiteral("restart"), QStringLiteral("read-cmd"),
                                      QStringLiteral("go"), QStringLiteral("go-address")};
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    BootloaderFault fault;
    if (parts[0] == QLatin1String("nack"))
        fault.reaction = BootloaderFault::Reaction::Nack;
    else if (parts[0] == QLatin1String("silence"))
        fault.reaction = BootloaderFault::Reaction::Silence;
    else
        return std::nullopt;
    const qsizetype step = steps.indexOf(parts[1]);
    if (step < 0)
        return std::nullopt;
    fault.step = static_cast<BootloaderStep>(step);
    if (parts.size() == 3) {
        bool ok = false;
        fault.from = parts[2].toInt(&ok);
        if (!ok || fault.from < 1)
            return std::nullopt;
    }
    return fault;
}

// Every comma-separated entry must parse, or the whole list is refused. Empty text splits into one
// empty entry, which fails, so it yields nullopt and not an empty list.
std::optional<std::vector<BootloaderFault>> parseBootloaderFaults(const QString &text)
{
    std::vector<BootloaderFault> faults;
    for (const QString &one : text.split(QLatin1Char(','))) {
        const auto fault = parseBootloaderFault(one.trimmed());
        if (!fault)
            return std::nullopt;
        faults.push_back(*fault);
    }
    return faults;
}

// m_flash points into the owned optional, so the rest of the code does not care which constructor
// was used.
Bootloader::Bootloader(BootloaderOptions options)
    : m_options(options), m_ownFlash(std::in_place, FlashMemory::kDefaultStart, options.flashSize),
      m_flash(&*m_ownFlash)
{
}

// Only a pointer to the borrowed flash is kept, so that flash must outlive the bootloader.
Bootloader::Bootloader(FlashMemory &flash, BootloaderOptions options) : m_options(options), m_flash(&flash)
{
}

void Bootloader::enter()
{
    m_state = State::Unsynced;
    m_in.clear();
    // Clearing the counts means each entry counts fault occurrences from 1 again.
    m_stepCounts.fill(0);
}

std::vector<QByteArray> Bootloader::receive(QByteArrayView bytes)
{
    Out out;
    // If a handler started the application during this call, the input left behind is dropped,
    // because those bytes are meant for the application and not the bootloader.
    m_started = false;
    m_in.append(bytes.data(), bytes.size());
    while (step(out)) {
    }
    if (m_started)
        m_in.clear();
    return out;
}

// Callers must check first that m_in holds count bytes.
QByteArray Bootloader::take(qsizetype count)
{
    const QByteArray head = m_in.first(count);
    m_in.remove(0, count);
    return head;
}

// Returns true after it consumes a frame, so receive keeps looping. It returns false when a frame
// is still incomplete, the application has started or the bootloader hangs.
bool Bootloader::step(Out &out)
{
    if (m_started)
        return false;
    switch (m_state) {
    case State::Hung:
        m_in.clear();
        return false;
    case State::Unsynced:
        if (m_in.isEmpty())
            return false;
        // Before sync, each byte other than 0x7F is thrown away one at a time.
        if (take(1).front() == kSync)
            sync(out);
        return true;
    case State::Command: {
        // A further sync byte is no sync any more: it is the first byte of a command, and the
        // byte after it must be its complement (a third 0x7F is not, and gets NACK).
        if (m_in.size() < 2)
            return false;
        const QByteArray pair = take(2);
        // A command byte must be followed by its complement: 0x31 then 0xCE XOR to 0xFF.
        if ((at(pair, 0) ^ at(pair, 1)) != 0xFF)
            out.push_back(nack());
        else
            command(at(pair, 0), out);
        return true;
    }
    case State::EraseList: {
        if (m_in.size() < 2)
            return false;
        // The count is big-endian, and N means N+1 two-byte page numbers plus a checksum, so a
        // count of 1 needs 2 + 4 + 1 = 7 bytes. A special code needs only its two bytes and the
        // checksum.
        const int count = at(m_in, 0) << 8 | at(m_in, 1);
        const qsizetype length = count >= kFirstSpecialCode ? 3 : 2 + 2 * (qsizetype(count) + 1) + 1;
        if (m_in.size() < length)
            return false;
        erase(take(length), out);
        return true;
    }
    case State::WriteData: {
        if (m_in.isEmpty())
            return false;
        // A length byte N is followed by N+1 data bytes and a checksum, so N = 3 needs 6 bytes in
        // all.
        const qsizetype length = 1 + (at(m_in, 0) + 1) + 1;
        if (m_in.size() < length)
            return false;
        writeData(take(length), out);
        return true;
    }
    case State::WriteAddress:
    case State::ReadAddress:
    case State::GoAddress: {
        if (m_in.size() < kAddressFrameBytes)
            return false;
        const QByteArray frame = take(kAddressFrameBytes);
        if (m_state == State::WriteAddress)
            writeAddress(frame, out);
        else if (m_state == State::ReadAddress)
            readAddress(frame, out);
        else
            go(frame, out);
        return true;
    }
    case State::ReadLength:
        if (m_in.size() < 2)
            return false;
        readLength(take(2), out);
        return true;
    }
    return false;
}

bool Bootloader::faulted(BootloaderStep step, Out &out)
{
    // Every occurrence of the step is counted, even when no fault applies, so from = 2 acts on the
    // second occurrence. The single fault wins over moreFaults, and among moreFaults the first
    // match wins.
    const int count = ++m_stepCounts[static_cast<size_t>(step)];
    auto acts = [&](const BootloaderFault &f) { return f.step == step && count >= f.from; };
    const BootloaderFault *fault = m_options.fault && acts(*m_options.fault) ? &*m_options.fault : nullptr;
    for (const BootloaderFault &f : m_options.moreFaults) {
        if (!fault && acts(f))
            fault = &f;
    }
    if (!fault)
        return false;
    // Silence hangs the bootloader: it discards all later input until enter() is called. On a
    // NACK, the caller decides the next state.
    if (fault->reaction == BootloaderFault::Reaction::Silence) {
        m_state = State::Hung;
        m_in.clear();
    } else {
        out.push_back(nack());
    }
    return true;
}

void Bootloader::sync(Out &out)
{
    if (faulted(BootloaderStep::Sync, out))
        return;
    out.push_back(ack());
    m_state = State::Command;
}

void Bootloader::command(std::uint8_t code, Out &out)
{
    switch (code) {
    case kGet: {
        QByteArray list = ack();
        // Seven command codes plus the version byte make eight bytes, so this byte is 7.
        list.append(static_cast<char>(kListedCommands.size())); // bytes that follow, minus one
        list.append(static_cast<char>(kVersion));
        for (std::uint8_t c : kListedCommands)
            list.append(static_cast<char>(c));
        out.push_back(list);
        out.push_back(ack());
        return;
    }
    case kGetVersion:
        out.push_back(answer({kAck, kVersion, 0x00, 0x00}));
        out.push_back(ack());
        return;
    case kGetId:
        out.push_back(answer({kAck, 0x01, static_cast<std::uint8_t>(kProductId >> 8),
                              static_cast<std::uint8_t>(kProductId & 0xFF)}));
        out.push_back(ack());
        return;
    case kReadMemory:
        if (faulted(BootloaderStep::ReadCommand, out))
            return;
        out.push_back(ack());
        m_state = State::ReadAddress;
        return;
    case kGo:
        if (faulted(BootloaderStep::Go, out))
            return;
        out.push_back(ack());
        m_state = State::GoAddress;
        return;
    case kWriteMemory:
        if (faulted(BootloaderStep::WriteCommand, out))
            return;
        out.push_back(ack());
        m_state = State::WriteAddress;
        return;
    case kExtendedErase:
        if (faulted(BootloaderStep::EraseCommand, out))
            return;
        out.push_back(ack());
        m_state = State::EraseList;
        return;
    // Restart sends no ACK; it goes straight to the application.
    case kRestart:
        if (faulted(BootloaderStep::Restart, out))
            return;
        startApplication();
        return;
    default:
        out.push_back(nack());
        return;
    }
}

void Bootloader::erase(QByteArrayView frame, Out &out)
{
    // The state goes back to Command before the checks, so every outcome waits for the next
    // command. A Silence fault still overrides this because it sets Hung afterwards.
    m_state = State::Command;
    if (xorOf(frame.first(frame.size() - 1)) != at(frame, frame.size() - 1)) {
        out.push_back(nack());
        return;
    }
    if (faulted(BootloaderStep::ErasePageList, out))
        return;
    const int count = at(frame, 0) << 8 | at(frame, 1);
    // The bank erases split the pages in half, and bank 2 gets any odd page: 7 pages become 3 for
    // bank 1 and 4 for bank 2.
    const auto half = static_cast<std::uint32_t>(m_flash->pageCount() / 2);
    bool ok = true;
    if (count == kMassErase) {
        m_flash->eraseAll();
    } else if (count == kBank1Erase) {
        m_flash->eraseRange(0, half);
    } else if (count == kBank2Erase) {
        m_flash->eraseRange(half, static_cast<std::uint32_t>(m_flash->pageCount()) - half);
    } else if (count >= kFirstSpecialCode) {
        ok = false;
    } else {
        QList<int> pages;
        pages.reserve(count + 1);
        for (int i = 0; i <= count; ++i)
            pages.append(at(frame, 2 + 2 * i) << 8 | at(frame, 3 + 2 * i));
        ok = m_flash->erasePages(pages);
    }
    out.push_back(ok ? ack() : nack());
}

void Bootloader::writeAddress(QByteArrayView frame, Out &out)
{
    const auto address = addressOf(frame);
    if (!address || !m_flash->contains(*address)) {
        m_state = State::Command;
        out.push_back(nack());
        return;
    }
    // A fault is checked only once the address is valid. Without resetting the state, a NACK fault
    // would leave the state at WriteAddress, while a Silence fault must stay Hung.
    if (faulted(BootloaderStep::WriteAddress, out)) {
        if (m_state != State::Hung)
            m_state = State::Command;
        return;
    }
    m_address = *address;
    m_state = State::WriteData;
    out.push_back(ack());
}

void Bootloader::writeData(QByteArrayView frame, Out &out)
{
    m_state = State::Command;
    if (xorOf(frame.first(frame.size() - 1)) != at(frame, frame.size() - 1)) {
        out.push_back(nack());
        return;
    }
    if (faulted(BootloaderStep::WriteData, out))
        return;
    // Removes the length byte and the checksum, leaving only the bytes to write.
    const QByteArrayView data = frame.sliced(1, frame.size() - 2);
    out.push_back(m_flash->write(m_address, data) == FlashMemory::WriteResult::Ok ? ack() : nack());
}

void Bootloader::readAddress(QByteArrayView frame, Out &out)
{
    const auto address = addressOf(frame);
    if (!address || !m_flash->contains(*address)) {
        m_state = State::Command;
        out.push_back(nack());
        return;
    }
    m_address = *address;
    m_state = State::ReadLength;
    out.push_back(ack());
}

void Bootloader::readLength(QByteArrayView frame, Out &out)
{
    m_state = State::Command;
    // The length byte is followed by its complement, and N asks for N+1 bytes, from 1 to 256.
    if ((at(frame, 0) ^ at(frame, 1)) != 0xFF) {
        out.push_back(nack());
        return;
    }
    const auto data = m_flash->read(m_address, at(frame, 0) + 1u);
    if (!data) {
        out.push_back(nack());
        return;
    }
    // The ACK and the data go out together as one reply chunk.
    out.push_back(ack() + *data);
}

void Bootloader::go(QByteArrayView frame, Out &out)
{
    const auto address = addressOf(frame);
    if (!address || !m_flash->contains(*address)) {
        m_state = State::Command;
        out.push_back(nack());
        return;
    }
    if (faulted(BootloaderStep::GoAddress, out)) {
        if (m_state != State::Hung)
            m_state = State::Command;
        return;
    }
    out.push_back(ack());
    // The ACK is queued before the start, and starting sets m_started, so receive drops any bytes
    // still buffered after the address.
    startApplication();
}

void Bootloader::startApplication()
{
    m_state = State::Unsynced;
    m_started = true;
    // The start callback is optional; without it, only the state changes.
    if (m_onStart)
        m_onStart();
}

} // namespace rv::sim
