#pragma once

#include "ui/instruments/gauge_dialogs.h"
#include "ui/instruments/interactive_gauge.h"

namespace rv {

// The position gauge: a full-turn dial in degrees, 0 at 12 o'clock. A tap or the start of a
// long press commits a target (`onTarget`); the drag that follows streams positions through
// `onTargetDrag`. In its MIT form a right click opens the MIT parameters, also while stopped.
class Posometer : public InteractiveGauge
{
    Q_OBJECT

public:
    static constexpr double kButtonSide = 82;

    using MitCallback = std::function<void(double reference, double speedFF, double torqueFF, double kp, double kd)>;

    Posometer(const UiContext &ui, bool running, const QString &key, double reference, double measured,
              double gaugeSize, bool isMIT = false, double speedFF = 0, double torqueFF = 0, double kp = 0,
              double kd = 0, std::function<void()> onStartStop = {}, std::function<void(double)> onTarget = {},
              std::function<void(double)> onTargetDrag = {}, MitCallback onMit = {}, QWidget *parent = nullptr);

    void updatePosMeas(double degrees) { setMeasuredValue(degrees); }
    void updatePosRef(double degrees) { setReferenceValue(degrees); }

    bool isMIT() const { return m_isMIT; }
    void setMIT(bool isMIT);
    double speedFF() const { return m_speedFF; }
    double torqueFF() const { return m_torqueFF; }
    double kp() const { return m_kp; }
    double kd() const { return m_kd; }
    void setMitValues(double speedFF, double torqueFF, double kp, double kd);

    void setOnTargetDrag(std::function<void(double)> onTargetDrag) { m_onTargetDrag = std::move(onTargetDrag); }
    void setOnMit(MitCallback onMit) { m_onMit = std::move(onMit); }
    // Asked when the MIT dialog opens: a link without an MIT set-point gets a dialog that says
    // nothing will be sent. Unset, the dialog sends.
    void setMitReachesMotor(std::function<bool()> check) { m_mitReachesMotor = std::move(check); }

    // A touch point of the dial's square in degrees, [0, 360) clockwise from 12 o'clock;
    // nothing at the exact centre.
    std::optional<double> pos2Marker(QPointF offset) const;

    gauge::FaceInput faceInput() const override;

protected:
    std::optional<double> valueAt(QPointF dialOffset) const override;
    void dragged(double value) override;
    void secondaryTap() override;

private:
    MitValues mitValues() const;

    bool m_isMIT;
    double m_speedFF;
    double m_torqueFF;
    double m_kp;
    double m_kd;
    std::function<void(double)> m_onTargetDrag;
    MitCallback m_onMit;
    std::function<bool()> m_mitReachesMotor;
};

} // namespace rv
