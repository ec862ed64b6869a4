/*
 * Resolves a UiText to the text shown, looking up localised texts through the UiContext, and picks
 * one card's rows from a tab, keeping their table order.
 */
#include "paramrows/row_types.h"

namespace rv::paramrows {

QString UiText::show(const UiContext &ui) const
{
    // A null source reads as the empty text, and an empty text is never looked up.
    const QString text = QString::fromUtf8(source ? source : "");
    if (!localised || text.isEmpty())
        return text;
    const QString shown = ui.toLocal(text);
    // An empty lookup is shown empty unless an English fallback is given.
    if (shown.isEmpty() && englishFallback)
        return QString::fromUtf8(englishFallback);
    return shown;
}

QList<Row> TabSpec::rowsOf(Card card) const
{
    QList<Row> out;
    for (const Row &r : rows)
        if (r.card == card)
            out.append(r);
    return out;
}

} // namespace rv::paramrows
