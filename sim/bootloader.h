#pragma once

#include "flash_memory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace rv::sim {

// The steps of an update where a fault switch can act.
enum class BootloaderStep {
    Sync,
    EraseCommand,
    ErasePageList,
    WriteCommand,
    WriteAddress,
    WriteData,
    Restart,     // NACK here is what a stock bootloader answers to the board's own restart command
    ReadCommand, // NACK here is what a read-protected part answers to Read Memory
    Go,          // the Go command itself (0x21 0xDE)
    GoAddress,   // the address Go is to start
};

// A bootloader that misbehaves on purpose: from the `from`-th time `step` is reached (counted
// since the bootloader was entered), it answers NACK there, or goes silent for good (it still
// takes bytes, but never answers again, like a hung chip).
struct BootloaderFault
{
    enum class Reaction { Nack, Silence };

    BootloaderStep step = BootloaderStep::Sync;
    Reaction reaction = Reaction::Nack;
    int from = 1;
};

// "nack:write-data", "silence:sync", "nack:write-data:3" (reaction:step[:from]); the steps are
// sync, erase, page-list, write-cmd, write-address, write-data, restart, read-cmd, go,
// go-address. nullopt for anything else.
std::optional<BootloaderFault> parseBootloaderFault(const QString &text);
// Several switches at once, comma-separated ("nack:restart,nack:go": a stock bootloader that
// refuses both ways of starting the image); nullopt when any of them does not parse.
std::optional<std::vector<BootloaderFault>> parseBootloaderFaults(const QString &text);

struct BootloaderOptions
{
    std::uint32_t flashSize = FlashMemory::kDefaultSize; // of a flash of its own
    std::optional<BootloaderFault> fault;
    // Further switches acting together with `fault`.
    std::vector<BootloaderFault> moreFaults = {};
};

// The driver board's serial bootloader, as a byte machine: host bytes in, answers out. It speaks
// the STM32 USART bootloader framing: sync 0x7F -> 0x79; then commands as a byte and its
// complement: Get (0x00), Get Version (0x01), Get ID (0x02), Read Memory (0x11), Go (0x21),
// Write Memory (0x31), Extended Erase (0x44, with page lists and the mass/bank erase codes), and
// the board's own restart 0xB1 0x4E, which leaves the bootloader without an answer. A wrong
// complement, checksum or address, or an unknown command, is answered 0x1F (NACK).
//
// Once synchronised, a further 0x7F is the first byte of a command, as on the chip: it gets no
// answer of its own, and a third 0x7F (not its complement) is answered NACK. A host that lost an
// answer, or a tool started a second time, must cope with that (a time-out, then a NACK, means
// the bootloader was synchronised already and now waits for a command).
//
// Before the first sync everything but 0x7F is ignored, as a chip still measuring the baud rate
// would. Bytes may arrive in any chunking; a frame is acted on once it is complete.
class Bootloader
{
public:
    static constexpr std::uint8_t kVersion = 0x31;
    // A part with 512 KiB of flash in 2 KiB pages at 0x08000000.
    static constexpr std::uint16_t kProductId = 0x0446;

    // With a flash of its own (options.flashSize bytes).
    explicit Bootloader(BootloaderOptions options = {});
    // On a flash the owner keeps (one board, one flash, whichever link the update comes over);
    // `flash` must outlive the bootloader.
    explicit Bootloader(FlashMemory &flash, BootloaderOptions options = {});
    Bootloader(const Bootloader &) = delete;
    Bootloader &operator=(const Bootloader &) = delete;

    // Feeds bytes from the host. Returns the answers in order; each must leave as its own write
    // (its own datagram): a host reads an answer by the first byte of a chunk, so every ACK or
    // NACK starts a new answer. After a restart (or Go) the rest of `bytes` is dropped — the
    // chip is resetting — and the start handler has been called.
    std::vector<QByteArray> receive(QByteArrayView bytes);

    // The board jumps into its bootloader: not synchronised, nothing half-received, fault
    // counts from zero. The flash keeps its content.
    void enter();
    // Called when the bootloader hands over to the application (restart command or Go).
    void setStartHandler(std::function<void()> handler) { m_onStart = std::move(handler); }

    bool synced() const { return m_state != State::Unsynced && m_state != State::Hung; }
    bool silent() const { return m_state == State::Hung; }
    void setFault(std::optional<BootloaderFault> fault) { m_options.fault = fault; }

    FlashMemory &flash() { return *m_flash; }
    const FlashMemory &flash() const { return *m_flash; }
    bool setFlashFile(const QString &path, QString *error = nullptr) { return m_flash->setFlashFile(path, error); }

private:
    enum class State {
        Unsynced,
        Command,
        EraseList,
        WriteAddress,
        WriteData,
        ReadAddress,
        ReadLength,
        GoAddress,
        Hung,
    };
    using Out = std::vector<QByteArray>;

    // One step of the byte machine; false when it needs more bytes (or stopped).
    bool step(Out &out);
    void sync(Out &out);
    void command(std::uint8_t code, Out &out);
    void erase(QByteArrayView frame, Out &out);
    void writeAddress(QByteArrayView frame, Out &out);
    void writeData(QByteArrayView frame, Out &out);
    void readAddress(QByteArrayView frame, Out &out);
    void readLength(QByteArrayView frame, Out &out);
    void go(QByteArrayView frame, Out &out);
    void startApplication();
    // Counts the step; true when a fault acted (the NACK is already in `out`, or the
    // bootloader has gone silent).
    bool faulted(BootloaderStep step, Out &out);
    QByteArray take(qsizetype count);

    BootloaderOptions m_options;
    std::optional<FlashMemory> m_ownFlash;
    FlashMemory *m_flash;
    State m_state = State::Unsynced;
    QByteArray m_in;
    std::uint32_t m_address = 0;
    std::array<int, 10> m_stepCounts{};
    bool m_started = false;
    std::function<void()> m_onStart;
};

} // namespace rv::sim
