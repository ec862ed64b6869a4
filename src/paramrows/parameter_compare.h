#pragma once

#include "common/localizations.h"
#include "common/number.h"
#include "motor/parameter_file.h"
#include "motor/parameter_set.h"
#include "motor/parameter_transfer.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The compare view's decisions, without widgets: the motor's values beside a reference (a
// snapshot or a parameters file) and beside the program's default table, which rows a filter and
// a search leave on screen, which rows may be ticked, what "Apply selected" writes and what
// "Undo" writes back.
namespace rv::paramrows {

struct CompareLine
{
    int id = -1;
    QString name; // as the parameters page labels it in the present link mode, else the program name
    QString key;  // the program name ("NominalCurrent"), the key files and the command line use
    QString unit; // only where the page shows the stored value itself (not a converted one)
    std::optional<Number> motor;     // the motor's last complete read
    std::optional<Number> reference; // the reference's value
    std::optional<Number> defaultValue; // the program's default table: for comparison only
    CompareState state = CompareState::MissingInFile;
    bool defaultDiffers = false;
    bool perMotor = false; // belongs to one motor: ticked only one by one
    bool ticked = false;

    // Only a value that differs, fits the wire and travels on this link can be written.
    bool tickable() const { return state == CompareState::Differ && motor.has_value(); }
};

// The present motor: its last complete read on this link and the link's mode.
struct CompareMotor
{
    ParameterSet read;
    bool usbMode = false;
};

class ParameterCompare
{
public:
    // `ui` gives the names in the window's language.
    explicit ParameterCompare(UiContext ui);

    // A fresh motor read (the read-back after a write, or any later read). Ticks of rows that
    // still differ stay; the others go.
    void setMotor(const CompareMotor &motor);
    // A new reference: every tick goes.
    void setReference(const ParameterSet &reference);
    void clearReference();
    bool hasReference() const { return m_reference.has_value(); }

    void setOnlyDifferences(bool on) { m_onlyDifferences = on; }
    bool onlyDifferences() const { return m_onlyDifferences; }
    void setSearch(const QString &text) { m_search = text.trimmed(); }
    QString search() const { return m_search; }

    // A row per catalogue parameter the link reads or the reference holds, in set order, then
    // the reference's ids outside the catalogue.
    const QList<CompareLine> &rows() const { return m_rows; }
    const CompareLine *row(int id) const;
    // The rows the filter and the search leave, in order. "Only differences" keeps the rows whose
    // reference value differs from the motor's, written or not (out of range); the search matches
    // the shown name, the key or the id, ignoring case.
    QList<int> visibleIds() const;

    // One row by hand: any tickable row, per-motor ones included. False when the row cannot be ticked.
    bool setTicked(int id, bool ticked);
    // Ticks every visible tickable row except the per-motor ones, and returns those left out.
    QList<int> tickAllDiffering();
    void clearTicks();
    QList<int> tickedIds() const;

    // What "Apply selected" asks the motor to take: the ticked rows, in set order.
    std::vector<ParameterDifference> applyRequest() const;

    // The write of `request` was accepted and `written` holds what went out. The values the
    // request was made against, of exactly the written ids, become the undo set (replacing any
    // earlier one).
    void applied(const std::vector<ParameterDifference> &request, const ParameterSet &written);
    // Undo was written (or the link went to another motor): nothing to undo any more.
    void clearUndo() { m_undo.reset(); }
    bool canUndo() const { return m_undo.has_value() && !m_undo->empty(); }
    // The ids "Undo" writes back and their earlier values, in set order.
    std::optional<ParameterSet> undoSet() const { return m_undo; }
    // What "Undo" asks the motor to take: exactly the ids of the undo set, back to their
    // earlier values.
    std::vector<ParameterDifference> undoRequest() const;

    // Edits typed on the parameters page and not yet sent: a write now would carry them along,
    // so "Apply selected" waits until they are sent or dropped. Their ids, in set order.
    QList<int> unsentEdits(const ParameterSet &pageSet) const;

private:
    void rebuild();
    QString displayName(int id) const;

    UiContext m_ui;
    CompareMotor m_motor;
    std::optional<ParameterSet> m_reference;
    std::optional<ParameterSet> m_undo;
    QList<int> m_ticked;
    bool m_onlyDifferences = false;
    QString m_search;
    QList<CompareLine> m_rows;
};

// "5", "0.25", or "" for none.
QString compareValueText(const std::optional<Number> &value);

} // namespace rv::paramrows
