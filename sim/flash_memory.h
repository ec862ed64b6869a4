#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace rv::sim {

// The board's program flash as a byte map: erased cells read 0xFF, erasing works on whole
// pages, and a cell can only be programmed while erased (as on the real part, where writing
// over old data without an erase fails). Optionally mirrored in a file, so an image written
// through the simulated bootloader survives the simulator and can be inspected.
class FlashMemory
{
public:
    static constexpr std::uint32_t kDefaultStart = 0x08000000;
    static constexpr std::uint32_t kDefaultSize = 512 * 1024;
    static constexpr std::uint32_t kDefaultPageSize = 2048;

    explicit FlashMemory(std::uint32_t start = kDefaultStart, std::uint32_t size = kDefaultSize,
                         std::uint32_t pageSize = kDefaultPageSize);

    std::uint32_t start() const { return m_start; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_bytes.size()); }
    std::uint32_t pageSize() const { return m_pageSize; }
    int pageCount() const { return static_cast<int>(size() / m_pageSize); }
    // Whether [address, address + length) lies inside the flash (length 0: the address does).
    bool contains(std::uint32_t address, std::uint32_t length = 1) const;

    std::optional<QByteArray> read(std::uint32_t address, std::uint32_t length) const;

    enum class WriteResult { Ok, OutOfRange, NotErased };
    // All or nothing: a cell that is neither erased nor already holding the new value refuses
    // the whole write.
    WriteResult write(std::uint32_t address, QByteArrayView data);
    // All or nothing: false (and nothing erased) when a page number is out of range.
    bool erasePages(const QList<int> &pages);
    void eraseRange(std::uint32_t firstPage, std::uint32_t count);
    void eraseAll();

    const QByteArray &bytes() const { return m_bytes; }

    // Mirrors the flash in `path`: an existing file is loaded (a shorter one leaves the rest
    // erased; a longer one is refused), a missing one is created; every later change is
    // written through at once.
    bool setFlashFile(const QString &path, QString *error = nullptr);
    QString flashFile() const { return m_file; }
    // The last write-through error ("" when all went well).
    QString fileError() const { return m_fileError; }

private:
    void persist(qsizetype offset, qsizetype length);

    std::uint32_t m_start;
    std::uint32_t m_pageSize;
    QByteArray m_bytes;
    QString m_file;
    QString m_fileError;
};

} // namespace rv::sim
