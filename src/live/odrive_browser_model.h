#pragma once

#include "common/localizations.h"
#include "common/number.h"
#include "live/odrive_browser_lists.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rv {

// What the browser decides, without widgets and without the device: the lists for the chosen
// path, which choice reads which endpoint, when Enter writes, and what each answer changes.
// The device work itself (reads, writes, the entries) is done by whoever owns the model, on the
// USB thread; its answers come back through the apply functions.
//
// The path and the value belong to the caller (the home page keeps them for its whole life, so
// they survive closing the browser and reconnecting the device). An empty value shows an empty
// field: after a read that failed, and while a read is under way, so that Enter can never write
// one endpoint's value into another.
class OdriveBrowserModel
{
public:
    struct Read
    {
        int ticket = 0;
        QStringList path;
    };
    struct Write
    {
        QStringList path;
        Number value;
    };
    // What became of a write: empty error for success; the value read back afterwards, if any.
    struct WriteResult
    {
        QString error;
        std::optional<Number> readBack;
    };
    struct Toast
    {
        bool success = false;
        QString text;
    };

    OdriveBrowserModel(const UiContext &ui, QStringList &path, std::optional<Number> &value);

    void setEntries(BrowserEntries entries) { m_entries = std::move(entries); }
    const BrowserEntries &entries() const { return m_entries; }
    const QStringList &path() const { return m_path; }
    const std::optional<Number> &value() const { return m_value; }
    // The value field's text.
    QString valueText() const { return m_value ? m_value->toText() : QString(); }

    std::vector<BrowserList> lists() const { return browserLists(m_entries, m_path); }
    int contentHeight() const { return browserContentHeight(m_path); }

    // The user chose item `item` of the list at `listIndex` (an index into lists()). Returns the
    // read to make when the choice ends at a property; nothing for an object, and nothing at all
    // changes for an item that cannot be chosen.
    std::optional<Read> choose(int listIndex, int item);
    // A read's answer. One for a path that is no longer chosen (or overtaken by a later read) is
    // dropped; false then.
    bool applyRead(int ticket, const std::optional<Number> &value);
    bool readPending() const { return m_pending.has_value(); }

    // Enter in the value field: the write to make, or nothing while a read is under way or when
    // the text is not a number (C locale).
    std::optional<Write> submit(const QString &text) const;
    // A write's outcome: the toast to show. The read-back value becomes the field's value when the
    // write's path is still the chosen one and no read is under way.
    Toast applyWrite(const Write &write, const WriteResult &result);

private:
    UiContext m_ui;
    QStringList &m_path;
    std::optional<Number> &m_value;
    BrowserEntries m_entries;
    std::optional<Read> m_pending;
    int m_nextTicket = 1;
};

} // namespace rv
