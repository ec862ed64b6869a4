#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace rv {

class Endpoint;

// One entry of a device's endpoint tree as the browser lists it: a copy, so the lists can be
// built on the window's thread while the tree itself stays on the USB thread.
struct BrowserEntry
{
    QString name;
    QString type; // "object", "function", "float", "uint32", ... as the description gives it
    std::vector<BrowserEntry> members;
};
using BrowserEntries = std::vector<BrowserEntry>;

// The entries under `root`, in description order, recursively. USB thread only (the tree lives
// there). A name the description gave twice appears once, with the later entry's type, as the
// reads and writes address it.
BrowserEntries browserEntries(const Endpoint &root);

// One drop-down item: shown and chosen by its name. Functions cannot be called from the browser
// and an empty name addresses nothing, so neither can be chosen.
struct BrowserItem
{
    QString name;
    bool selectable = true;
};
std::vector<BrowserItem> browserItems(const BrowserEntries &entries);

// The first entry of that name, or null.
const BrowserEntry *findBrowserEntry(const BrowserEntries &entries, const QString &name);

// Reading on choice: not an object, not a function.
bool isBrowserLeaf(const BrowserEntry &entry);

// One drop-down of the browser. Choosing in it sets the path's name at `level`. A name of the path
// that is missing from the members it is looked up in shows no list, so a list's place among the
// lists is not always its level.
struct BrowserList
{
    int level = 0;
    const BrowserEntries *entries = nullptr; // the entries it lists, inside the browser's entries
    std::vector<BrowserItem> items;
    int shown = -1; // index of the item shown, -1 for none
};

// The lists for `path` over the top-level `entries`. The first list shows path[0], or with an
// empty path the second top-level entry (the first one describes the description itself and has
// no name); a lower list shows the next name of the path when it has one among its members, else
// its first member. The walk stops at the first name that is not an object with members.
// No entries: no lists.
std::vector<BrowserList> browserLists(const BrowserEntries &entries, const QStringList &path);

// The path after choosing `name` at `level`: the name replaces the one at that level, or is
// appended when the path is shorter; the names after it go.
QStringList browserPathAfterChoice(const QStringList &path, int level, const QString &name);

// The height of the browser's content in design pixels: 50 per name of the path, 80 besides.
int browserContentHeight(const QStringList &path);

} // namespace rv
