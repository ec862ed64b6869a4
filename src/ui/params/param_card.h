#pragma once

#include "paramrows/row_types.h"
#include "ui/params/field_bindings.h"

#include <QFrame>
#include <QStringList>

#include <memory>
#include <vector>

namespace rv {

// The scroll areas of the parameters page: transparent, with a thin dark bar.
QString thinScrollAreaStyle();

// One card of a parameters tab: a rounded panel of fixed height with a header (icon and title)
// and its rows, which scroll inside the card. Each row shows its label in a fixed-width column,
// then its controls as the row's kind lays them out.
class ParamCard : public QFrame
{
    Q_OBJECT
public:
    ParamCard(const paramrows::CardSpec &layout, const QList<paramrows::Row> &rows, TabContext &context,
              int labelWidth, QWidget *parent = nullptr);
    ~ParamCard() override;

    void refresh();
    paramrows::Card card() const { return m_card; }
    // Takes the texts still being typed (before SYNC).
    void finishEditing();
    // The names of the fields holding a text that cannot be stored, in row order.
    QStringList invalidFieldNames() const;

private:
    QWidget *buildRow(const paramrows::Row &row, int labelWidth);
    QWidget *bind(const paramrows::Row &row, const paramrows::Field &field, QWidget *parent);
    QWidget *unitLabel(const paramrows::UiText &unit, QWidget *parent) const;

    paramrows::Card m_card;
    TabContext &m_context;
    std::vector<std::unique_ptr<FieldBinding>> m_bindings;
    QStringList m_names; // one per binding: what a refusal calls its field
};

} // namespace rv
