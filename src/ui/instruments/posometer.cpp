/*
 * Adds position-gauge behaviour on top of InteractiveGauge. Touches map straight to degrees, and
 * drags move the reference and stream it out. A secondary tap opens either the MIT parameter
 * dialog or a typed-target dialog. The MIT gains and feed-forwards are kept here and handed to
 * that dialog together with the current reference.
 */
#include "ui/instruments/posometer.h"

#include "common/angles.h"

namespace rv {

Posometer::Posometer(const UiContext &ui, bool running, const QString &key, double reference, double measured,
                     double gaugeSize, bool isMIT, double speedFF, double torqueFF, double kp, double kd,
                     std::function<void()> onStartStop, std::function<void(double)> onTarget,
                     std::function<void(double)> onTargetDrag, MitCallback onMit, QWidget *parent)
    : InteractiveGauge(ui, GaugeQuantity::Position, running, 360, gaugeSize, measured, reference, true,
                       gauge::GaugeIcon::PowerSwitch, std::move(onStartStop), std::move(onTarget), parent),
      m_isMIT(isMIT), m_speedFF(speedFF), m_torqueFF(torqueFF), m_kp(kp), m_kd(kd),
      m_onTargetDrag(std::move(onTargetDrag)), m_onMit(std::move(onMit))
{
    setObjectName(key);
}

void Posometer::setMIT(bool isMIT)
{
    // Repaints only when the mode actually changes; the face reads the flag through faceInput.
    if (m_isMIT == isMIT)
        return;
    m_isMIT = isMIT;
    update();
}

void Posometer::setMitValues(double speedFF, double torqueFF, double kp, double kd)
{
    // The values are stored only; nothing is repainted or reported.
    m_speedFF = speedFF;
    m_torqueFF = torqueFF;
    m_kp = kp;
    m_kd = kd;
}

std::optional<double> Posometer::pos2Marker(QPointF offset) const
{
    return gauge::pos2Degrees(offset, tapSize().isEmpty() ? faceGeometry().dialRect.size() : tapSize());
}

gauge::FaceInput Posometer::faceInput() const
{
    gauge::FaceInput in = InteractiveGauge::faceInput();
    in.mit = m_isMIT;
    return in;
}

std::optional<double> Posometer::valueAt(QPointF dialOffset) const
{
    return pos2Marker(dialOffset);
}

void Posometer::dragged(double value)
{
    // The dial follows the drag before the drag callback is told.
    setReferenceValue(value);
    if (m_onTargetDrag)
        m_onTargetDrag(value);
}

MitValues Posometer::mitValues() const
{
    return {reference(), m_speedFF, m_torqueFF, m_kp, m_kd};
}

void Posometer::secondaryTap()
{
    if (m_isMIT) {
        // If raiseOpenDialog reports true, no second dialog is opened.
        if (raiseOpenDialog())
            return;
        // Edits in the dialog change only the reference and gains held here; submitting is what
        // calls m_onMit.
        auto onEdit = [this](const MitValues &v) {
            setReferenceValue(v.reference);
            setMitValues(v.speedFF, v.torqueFF, v.kp, v.kd);
        };
        auto onSubmit = [this](const MitValues &v) {
            if (m_onMit)
                m_onMit(v.reference, v.speedFF, v.torqueFF, v.kp, v.kd);
        };
        auto *dialog = new MitDialog(ui(), mitValues(), onEdit, onSubmit, this);
        // An unset checker counts as a link that carries MIT.
        dialog->setLinkHasMit(!m_mitReachesMotor || m_mitReachesMotor());
        showDialog(dialog);
        return;
    }
    // Outside MIT mode, a stopped gauge ignores the tap.
    if (!running())
        return;
    openValueDialog(QStringLiteral("目标位置（度）"), [this](double value) {
        // The motor goes to the angle typed, turns included; the dial shows where that is.
        setReferenceValue(dialDegrees(value));
        notifyTarget(value);
    });
}

} // namespace rv
