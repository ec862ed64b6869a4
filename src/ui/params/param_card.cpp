/*
 * Builds one parameter card: a fixed-height framed panel with a header of a standard icon and a
 * bold title, then a scroll area holding one widget per row. Each control in a row comes from
 * bind(), which creates the field's binding and records a display name for it in a parallel list,
 * so the card owns every binding it shows. refresh() and finishEditing() forward to all bindings
 * in the order they were bound, and invalidFieldNames() pairs each binding with its name by index.
 * The scroll-bar style is also exported for the page's other scroll areas.
 */
#include "ui/params/param_card.h"

#include "paramrows/row_edit.h"

#include "ui/shell/int_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace rv {

// The second selector reaches the scroll area's viewport and the row body inside it, so the card's
// own background shows through behind the rows.
QString thinScrollAreaStyle()
{
    // A thin dark bar: the drawer is narrow and the rows need the room.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                          "QScrollBar:vertical { width: 6px; background: transparent; }"
                          "QScrollBar::handle:vertical { background: #5A5F68; border-radius: 3px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }");
}

using namespace paramrows;

namespace {

// Card kinds without a case of their own fall to the computer icon.
QStyle::StandardPixmap headerIcon(Card card)
{
    switch (card) {
    case Card::Basics: return QStyle::SP_FileDialogDetailedView;
    case Card::Interfaces: return QStyle::SP_DriveNetIcon;
    case Card::Zero: return QStyle::SP_MediaSkipBackward;
    case Card::Durations: return QStyle::SP_BrowserReload;
    default: return QStyle::SP_ComputerIcon;
    }
}

// The horizontal layout shared by the header, the rows and the switch lines: no margins and 4
// design pixels between items, so nested rows add no padding of their own.
QHBoxLayout *tightRow()
{
    auto *l = new QHBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(qRound(px(4)));
    return l;
}

} // namespace

ParamCard::ParamCard(const CardSpec &layout, const QList<Row> &rows, TabContext &context, int labelWidth,
                     QWidget *parent)
    : QFrame(parent), m_card(layout.card), m_context(context)
{
    setObjectName(QStringLiteral("paramCard"));
    setStyleSheet(QStringLiteral("#paramCard { background: #232830; border-radius: %1px; }").arg(qRound(px(8))));
    // The height comes from the spec and never grows; rows that do not fit scroll inside the card.
    setFixedHeight(qRound(px(layout.height)));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(qRound(px(8)), qRound(px(8)), qRound(px(6)), qRound(px(6)));
    outer->setSpacing(qRound(px(4)));

    auto *header = tightRow();
    auto *icon = new QLabel(this);
    const int iconSize = qRound(px(20));
    icon->setPixmap(style()->standardIcon(headerIcon(layout.card)).pixmap(iconSize, iconSize));
    auto *title = new QLabel(layout.title.show(context.ui) + QString::fromUtf8(layout.titleSuffix), this);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    header->addWidget(icon);
    header->addWidget(title, 1);
    outer->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(thinScrollAreaStyle());
    // The body starts without a parent; setWidget hands it to the scroll area, which then owns and
    // deletes it.
    auto *body = new QWidget;
    auto *rowsLayout = new QVBoxLayout(body);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(qRound(px(6)));
    for (const Row &row : rows)
        rowsLayout->addWidget(buildRow(row, labelWidth));
    // With widgetResizable the body fills the viewport, so this stretch keeps the rows packed at
    // the top of a card taller than its rows.
    rowsLayout->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

ParamCard::~ParamCard() = default;

void ParamCard::refresh()
{
    for (auto &b : m_bindings)
        b->refresh();
}

void ParamCard::finishEditing()
{
    for (auto &b : m_bindings)
        b->finishEditing();
}

QStringList ParamCard::invalidFieldNames() const
{
    QStringList out;
    // m_bindings and m_names grow together in bind(), so index i of one belongs to entry i of the
    // other, and the names come back in binding order.
    for (std::size_t i = 0; i < m_bindings.size(); ++i)
        if (m_bindings[i]->holdsInvalidText())
            out.append(m_names.at(static_cast<qsizetype>(i)));
    return out;
}

QWidget *ParamCard::bind(const Row &row, const Field &field, QWidget *parent)
{
    // Both lists are appended only here, one entry each per call, which keeps them the same
    // length.
    m_bindings.push_back(makeFieldBinding(field, m_context, parent));
    m_names.append(fieldName(row, field, m_context.ui));
    return m_bindings.back()->widget();
}

QWidget *ParamCard::unitLabel(const UiText &unit, QWidget *parent) const
{
    auto *l = new QLabel(unit.show(m_context.ui), parent);
    l->setStyleSheet(QStringLiteral("color: #9AA0A6;"));
    return l;
}

QWidget *ParamCard::buildRow(const Row &row, int labelWidth)
{
    auto *w = new QWidget;
    auto *line = tightRow();
    w->setLayout(line);
    // A button row has no label; its button takes the width a label column would.
    if (row.kind != RowKind::Button) {
        auto *label = new QLabel(row.label.show(m_context.ui), w);
        label->setFixedWidth(labelWidth);
        label->setWordWrap(true);
        // Top alignment keeps a wrapped label level with the first line of controls when the row
        // is taller, as in the stacked switch rows.
        line->addWidget(label, 0, Qt::AlignTop);
    }

    // Each kind reads its fields by position, so a row must carry at least one field, and a Range
    // row at least two.
    const auto &fields = row.fields;
    switch (row.kind) {
    case RowKind::TextField:
    case RowKind::ReadOnlyField:
        line->addWidget(bind(row, fields[0], w), 1);
        if (!fields[0].unit.isEmpty())
            line->addWidget(unitLabel(fields[0].unit, w));
        break;
    case RowKind::Range:
        line->addWidget(bind(row, fields[0], w), 1);
        line->addWidget(new QLabel(QStringLiteral(" ~ "), w));
        line->addWidget(bind(row, fields[1], w), 1);
        // The range shows a single unit after the upper bound, taken from the second field; the
        // first field's unit is not shown.
        line->addWidget(unitLabel(fields[1].unit, w));
        break;
    case RowKind::Dropdown:
    case RowKind::SerialPort:
    case RowKind::BridgeAddress:
        line->addWidget(bind(row, fields[0], w), 1);
        break;
    case RowKind::Switch:
    case RowKind::Stepper:
        line->addWidget(bind(row, fields[0], w));
        line->addStretch(1);
        break;
    case RowKind::StatusButton:
    case RowKind::Display:
    case RowKind::Button:
        for (const Field &f : fields) {
            // A stretch before each button pushes it to the right; non-button fields take stretch
            // 1 and buttons none. For a display followed by a button, the display and the gap
            // share the free width and the button keeps its size hint.
            if (f.kind == FieldKind::Button)
                line->addStretch(1);
            line->addWidget(bind(row, f, w), f.kind == FieldKind::Button ? 0 : 1);
        }
        break;
    case RowKind::SwitchRange:
    case RowKind::SwitchesField: {
        // Captioned switches stacked above the field (or range) they govern.
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(qRound(px(4)));
        // Non-switch fields are gathered while each switch gets its own caption line, so all
        // switches are bound before any value field, and m_names lists them in that order.
        QList<Field> values;
        for (const Field &f : fields) {
            if (f.kind != FieldKind::Switch) {
                values.append(f);
                continue;
            }
            auto *switchLine = tightRow();
            auto *caption = new QLabel(f.caption.show(m_context.ui), w);
            switchLine->addWidget(caption, 1);
            switchLine->addWidget(bind(row, f, w));
            column->addLayout(switchLine);
        }
        auto *valueLine = tightRow();
        // Values are joined with " ~ ": two values read as "low ~ high", and a single value stands
        // alone.
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                valueLine->addWidget(new QLabel(QStringLiteral(" ~ "), w));
            valueLine->addWidget(bind(row, values[i], w), 1);
        }
        // Only the last value field's unit is shown, and none when the row has no value field.
        if (!values.isEmpty() && !values.back().unit.isEmpty())
            valueLine->addWidget(unitLabel(values.back().unit, w));
        column->addLayout(valueLine);
        line->addLayout(column, 1);
        break;
    }
    }
    return w;
}

} // namespace rv
