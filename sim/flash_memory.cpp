/*
 * Keeps the simulated program flash as an in-memory byte array that starts erased, and can mirror
 * every change to a file. Writes check the range first, then check every target cell, before any
 * byte is copied. Page erases refill whole pages with the erased value. Each change calls persist
 * for just the bytes it touched. persist reports a failed file write only through m_fileError, so
 * memory and file can drift apart without a write or erase failing.
 */
#include "flash_memory.h"

#include <QFile>

#include <algorithm>

namespace rv::sim {

namespace {
constexpr char kErased = '\xFF';
}

// A page size of 0 falls back to the default, so pageCount never divides by zero.
FlashMemory::FlashMemory(std::uint32_t start, std::uint32_t size, std::uint32_t pageSize)
    : m_start(start), m_pageSize(pageSize == 0 ? kDefaultPageSize : pageSize),
      m_bytes(static_cast<qsizetype>(size), kErased)
{
}

bool FlashMemory::contains(std::uint32_t address, std::uint32_t length) const
{
    if (address < m_start)
        return false;
    const std::uint64_t offset = address - m_start;
    // A length of 0 is checked as 1, so the address itself must be inside. The 64-bit sum cannot
    // wrap. With the defaults, the last address (start + 524287) with length 1 fits exactly, but
    // with length 2 it does not.
    return offset + std::max<std::uint64_t>(length, 1) <= static_cast<std::uint64_t>(m_bytes.size());
}

std::optional<QByteArray> FlashMemory::read(std::uint32_t address, std::uint32_t length) const
{
    if (!contains(address, length))
        return std::nullopt;
    return m_bytes.mid(static_cast<qsizetype>(address - m_start), static_cast<qsizetype>(length));
}

FlashMemory::WriteResult FlashMemory::write(std::uint32_t address, QByteArrayView data)
{
    if (data.isEmpty())
        return WriteResult::Ok;
    if (!contains(address, static_cast<std::uint32_t>(data.size())))
        return WriteResult::OutOfRange;
    const auto offset = static_cast<qsizetype>(address - m_start);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char old = m_bytes[offset + i];
        // A cell that already holds the new value passes, so writing identical data twice
        // succeeds. The loop only reads, which keeps a refused write from changing anything.
        if (old != kErased && old != data[i])
            return WriteResult::NotErased;
    }
    std::copy(data.begin(), data.end(), m_bytes.begin() + offset);
    persist(offset, data.size());
    return WriteResult::Ok;
}

bool FlashMemory::erasePages(const QList<int> &pages)
{
    // Every page is validated before any erase starts.
    for (int page : pages) {
        if (page < 0 || page >= pageCount())
            return false;
    }
    for (int page : pages)
        eraseRange(static_cast<std::uint32_t>(page), 1);
    return true;
}

void FlashMemory::eraseRange(std::uint32_t firstPage, std::uint32_t count)
{
    const qsizetype from = static_cast<qsizetype>(firstPage) * m_pageSize;
    // The end is clamped to the array size; a first page at or past the end leaves from >= to, and
    // nothing happens.
    const qsizetype to = std::min<qsizetype>(from + static_cast<qsizetype>(count) * m_pageSize, m_bytes.size());
    if (from >= to)
        return;
    std::fill(m_bytes.begin() + from, m_bytes.begin() + to, kErased);
    persist(from, to - from);
}

void FlashMemory::eraseAll()
{
    eraseRange(0, static_cast<std::uint32_t>(pageCount()));
}

bool FlashMemory::setFlashFile(const QString &path, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the flash file ") + path + QStringLiteral(": ")
                        + file.errorString());
        // The size is checked before reading, so a file that is too long never touches the current
        // contents.
        if (file.size() > m_bytes.size())
            return fail(QStringLiteral("the flash file ") + path + QStringLiteral(" is larger than the flash"));
        const QByteArray content = file.readAll();
        m_bytes.fill(kErased);
        std::copy(content.begin(), content.end(), m_bytes.begin());
    }
    m_file = path;
    m_fileError.clear();
    // Creates a missing file, completes a short one.
    persist(0, m_bytes.size());
    // persist reports only through m_fileError, which was cleared above, so a non-empty value here
    // means this full write-through failed.
    if (!m_fileError.isEmpty())
        return fail(m_fileError);
    return true;
}

void FlashMemory::persist(qsizetype offset, qsizetype length)
{
    if (m_file.isEmpty())
        return;
    // Only the changed bytes: a 256-byte block must not cost a rewrite of the whole flash.
    QFile file(m_file);
    // ReadWrite keeps the existing file contents, so only the span at offset is replaced. A
    // failure is recorded but leaves the in-memory bytes changed.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset)
        || file.write(m_bytes.constData() + offset, length) != length) {
        m_fileError = QStringLiteral("cannot write the flash file ") + m_file + QStringLiteral(": ")
                      + file.errorString();
    }
}

} // namespace rv::sim
