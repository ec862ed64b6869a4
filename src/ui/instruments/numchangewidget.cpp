/*
 * Builds a fixed-height row of "-", field and "+" with transparent buttons, and keeps m_value in
 * step with the field. Button clicks and user edits both go through change(), which reports to the
 * callback and then emits the signal. setValue writes the value and text directly, and because
 * textEdited fires only on user edits, it reports nothing.
 */
#include "ui/instruments/numchangewidget.h"

#include "ui/shell/int_extension.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace rv {

namespace {

QFont scaledFont(const QFont &base)
{
    QFont f = base;
    // Scaled 14-pixel text that never drops below 8 pixels, however small the scale.
    f.setPixelSize(std::max(8, static_cast<int>(std::round(px(14)))));
    return f;
}

} // namespace

NumChangeWidget::NumChangeWidget(int value, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_minus(new QPushButton(QStringLiteral("-"), this))
    , m_field(new QLineEdit(this))
    , m_plus(new QPushButton(QStringLiteral("+"), this))
{
    // Widths go through px() and are rounded, while the height is always the unscaled kBoxHeight.
    const int buttonWidth = static_cast<int>(std::round(px(31)));
    const QString buttonStyle = QStringLiteral(
        "QPushButton { background: transparent; border: none; color: white; }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 30); }");
    for (QPushButton *b : {m_minus, m_plus}) {
        b->setFixedSize(buttonWidth, kBoxHeight);
        b->setFont(scaledFont(font()));
        b->setStyleSheet(buttonStyle);
        // Buttons take no focus, so clicking one does not pull focus away from the field.
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
    }
    m_field->setFixedSize(static_cast<int>(std::round(px(41))), kBoxHeight);
    m_field->setFont(scaledFont(font()));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgba(255, 255, 255, 179); }"));
    m_field->setText(QString::number(m_value));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_minus);
    row->addWidget(m_field);
    row->addWidget(m_plus);
    setFixedHeight(kBoxHeight);

    connect(m_minus, &QPushButton::clicked, this, &NumChangeWidget::minusNum);
    connect(m_plus, &QPushButton::clicked, this, &NumChangeWidget::addNum);
    connect(m_field, &QLineEdit::textEdited, this, &NumChangeWidget::onTextEdited);
}

void NumChangeWidget::setValue(int value)
{
    m_value = value;
    m_field->setText(QString::number(value));
}

void NumChangeWidget::minusNum()
{
    // A typed value may be negative; below the smallest integer there is nothing to step to.
    if (m_value == 0 || m_value == std::numeric_limits<int>::min())
        return;
    // At 0 nothing happens. From 5, the field shows 4 and 4 is reported.
    change(m_value - 1, true);
}

void NumChangeWidget::addNum()
{
    if (m_value == std::numeric_limits<int>::max())
        return; // saturated: one more would wrap round to the most negative value
    change(m_value + 1, true);
}

void NumChangeWidget::onTextEdited(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Text that does not parse, such as "", "-" or "12a", or that overflows int, leaves m_value as
    // it was.
    if (ok)
        change(v, false); // leave the user's text (e.g. "+5", "007") as typed
}

void NumChangeWidget::change(int value, bool updateField)
{
    m_value = value;
    if (updateField)
        m_field->setText(QString::number(value));
    // The callback runs before the signal is emitted.
    if (m_onValueChanged)
        m_onValueChanged(value);
    emit valueChanged(value);
}

void NumChangeWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::gray, 0.5));
    p.setBrush(Qt::NoBrush);
    // A 0.5 pen inset by 0.25 keeps the whole stroke inside the widget's rect.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
}

} // namespace rv
