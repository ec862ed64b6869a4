/*
 * Copies a device's endpoint tree into plain entries and builds the browser's drop-downs from them
 * for a path. browserEntries copies the tree recursively; browserLists walks the path through
 * those copies and adds one list for each name it can follow; browserPathAfterChoice and
 * browserContentHeight give the path and the height after a choice.
 */
#include "live/odrive_browser_lists.h"

#include "odrive/endpoint.h"

namespace rv {

namespace {

const QString kObject = QStringLiteral("object");
const QString kFunction = QStringLiteral("function");

int indexOf(const std::vector<BrowserItem> &items, const QString &name)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

BrowserEntries browserEntries(const Endpoint &root)
{
    BrowserEntries out;
    out.reserve(root.children().size());
    for (const auto &[name, child] : root.children())
        out.push_back(BrowserEntry{name, child->type(), browserEntries(*child)});
    return out;
}

std::vector<BrowserItem> browserItems(const BrowserEntries &entries)
{
    std::vector<BrowserItem> items;
    items.reserve(entries.size());
    for (const BrowserEntry &e : entries)
        items.push_back(BrowserItem{e.name, e.type != kFunction && !e.name.isEmpty()});
    return items;
}

const BrowserEntry *findBrowserEntry(const BrowserEntries &entries, const QString &name)
{
    for (const BrowserEntry &e : entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

bool isBrowserLeaf(const BrowserEntry &entry)
{
    return entry.type != kObject && entry.type != kFunction;
}

std::vector<BrowserList> browserLists(const BrowserEntries &entries, const QStringList &path)
{
    std::vector<BrowserList> lists;
    if (entries.empty())
        return lists;

    BrowserList first{0, &entries, browserItems(entries), -1};
    // With an empty path and two or more entries the second entry is shown; with a single entry
    // nothing is shown (-1).
    if (!path.isEmpty())
        first.shown = indexOf(first.items, path.first());
    else if (entries.size() >= 2)
        first.shown = 1;
    lists.push_back(std::move(first));

    const BrowserEntries *members = &entries;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const BrowserEntry *entry = findBrowserEntry(*members, path.at(i));
        if (!entry)
            continue; // this level shows no list; the next name is looked up in the same members
        // A leaf, a function or an object without members ends the walk, since there is nothing
        // below it to list.
        if (entry->type != kObject || entry->members.empty())
            break;
        members = &entry->members;
        // For path [axis0, motor] this is the list of axis0's members at level 1, showing motor if
        // it is there, else item 0.
        BrowserList list{static_cast<int>(i) + 1, members, browserItems(*members), 0};
        if (i + 1 < path.size()) {
            if (const int at = indexOf(list.items, path.at(i + 1)); at >= 0)
                list.shown = at;
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

QStringList browserPathAfterChoice(const QStringList &path, int level, const QString &name)
{
    // Path [a, b, c] with level 1 and name x gives [a, x]; a level past the end keeps the whole
    // path and appends the name.
    QStringList out = path.mid(0, level);
    out.append(name);
    return out;
}

int browserContentHeight(const QStringList &path)
{
    // Three names give 50 * 3 + 80 = 230.
    return 50 * static_cast<int>(path.size()) + 80;
}

} // namespace rv
