/*
 * Writes the browser's choices and the device's answers into the caller's path and value, and tags
 * each read with a ticket so that only the answer to the latest read of the still-chosen path is
 * kept. choose starts reads, applyRead takes their answers, submit builds writes only while no
 * read is pending, and applyWrite turns a write's outcome into a toast.
 */
#include "live/odrive_browser_model.h"

namespace rv {

OdriveBrowserModel::OdriveBrowserModel(const UiContext &ui, QStringList &path, std::optional<Number> &value)
    : m_ui(ui), m_path(path), m_value(value)
{
}

std::optional<OdriveBrowserModel::Read> OdriveBrowserModel::choose(int listIndex, int item)
{
    // The lists are rebuilt from m_entries, so list.entries points into them and an item's index
    // is its entry's index.
    const std::vector<BrowserList> all = lists();
    if (listIndex < 0 || listIndex >= static_cast<int>(all.size()))
        return std::nullopt;
    const BrowserList &list = all[static_cast<std::size_t>(listIndex)];
    if (item < 0 || item >= static_cast<int>(list.items.size()) || !list.items[static_cast<std::size_t>(item)].selectable)
        return std::nullopt;
    const BrowserEntry &entry = (*list.entries)[static_cast<std::size_t>(item)];

    m_path = browserPathAfterChoice(m_path, list.level, entry.name);
    // Whatever was being read belongs to the path just left.
    m_pending.reset();
    if (!isBrowserLeaf(entry))
        return std::nullopt;
    m_value.reset();
    // Each read gets a fresh ticket, so if the same property is chosen twice, the first read's
    // answer is still dropped.
    m_pending = Read{m_nextTicket++, m_path};
    return m_pending;
}

bool OdriveBrowserModel::applyRead(int ticket, const std::optional<Number> &value)
{
    if (!m_pending || m_pending->ticket != ticket || m_pending->path != m_path)
        return false;
    m_pending.reset();
    m_value = value;
    return true;
}

std::optional<OdriveBrowserModel::Write> OdriveBrowserModel::submit(const QString &text) const
{
    if (m_pending)
        return std::nullopt;
    const auto number = Number::parse(text.trimmed());
    if (!number)
        return std::nullopt;
    return Write{m_path, *number};
}

OdriveBrowserModel::Toast OdriveBrowserModel::applyWrite(const Write &write, const WriteResult &result)
{
    if (!result.error.isEmpty())
        return Toast{false, m_ui.toLocal(QStringLiteral("写入失败")) + QStringLiteral(": ") + m_ui.reason(result.error)};
    // When the read-back failed, readBack is empty and the field keeps its value.
    if (result.readBack && !m_pending && write.path == m_path)
        m_value = result.readBack;
    return Toast{true, m_ui.toLocal(QStringLiteral("写入成功"))};
}

} // namespace rv
