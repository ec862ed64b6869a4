/*
 * Two small input widgets for parameter rows: a painted on/off switch and a minus/number/plus
 * stepper. Both keep an unsynced flag that changes only their look and mirror it into a dynamic
 * property. The stepper reports a value only from its own button presses, clamped to the
 * non-negative int32 range.
 */
#include "ui/params/param_controls.h"

#include "ui/shell/int_extension.h"
#include "ui/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace rv {

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return QSize(qRound(px(40)), qRound(px(22)));
}

void ToggleSwitch::setUnsynced(bool unsynced)
{
    // A call with the current state returns early, skipping the property write and the repaint.
    if (m_unsynced == unsynced)
        return;
    m_unsynced = unsynced;
    setProperty("unsynced", unsynced);
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 2-pixel amber ring, drawn centred on the track edge, stays inside
    // the widget.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor trackColour = isChecked() ? kPrimaryBase : QColor(0x5A, 0x5F, 0x68);
    if (!isEnabled())
        trackColour.setAlpha(90);
    p.setPen(m_unsynced ? QPen(QColor(0xFF, 0xB7, 0x4D), 2) : QPen(Qt::NoPen));
    p.setBrush(trackColour);
    p.drawRoundedRect(track, radius, radius);
    p.setPen(Qt::NoPen);
    // The knob is a circle 2 pixels inside the track. At 40x22 the track is 38x20 from (1,1), so
    // the knob is 16 across and starts at x=3 when off, or 39-16-2=21 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xB0, 0xB0, 0xB0));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

PolePairStepper::PolePairStepper(QWidget *parent)
    : QWidget(parent), m_minus(new QToolButton(this)), m_plus(new QToolButton(this)), m_label(new QLabel(this))
{
    m_minus->setText(QStringLiteral("-"));
    m_plus->setText(QStringLiteral("+"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(qRound(px(36)));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(px(4)));
    layout->addWidget(m_minus);
    layout->addWidget(m_label);
    layout->addWidget(m_plus);
    layout->addStretch();
    connect(m_minus, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { step(+1); });
    // Fills the label, which stays empty until the first setValue.
    setValue(0);
}

void PolePairStepper::setValue(std::int64_t value)
{
    m_value = value;
    m_label->setText(QString::number(value));
}

void PolePairStepper::setUnsynced(bool unsynced)
{
    if (m_unsynced == unsynced)
        return;
    m_unsynced = unsynced;
    setProperty("unsynced", unsynced);
    m_label->setStyleSheet(unsynced ? QStringLiteral("color: #FFB74D; font-weight: bold;") : QString());
}

void PolePairStepper::step(int delta)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // At 0 a minus press clamps back to 0, so the early return below emits nothing.
    const std::int64_t next = std::clamp<std::int64_t>(m_value + delta, 0, kMax);
    if (next == m_value)
        return;
    setValue(next);
    emit valueChosen(next);
}

} // namespace rv
