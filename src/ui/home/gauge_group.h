#pragma once

#include "common/localizations.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSpacerItem>
#include <QWidget>

#include <functional>

namespace rv {

class MiniPosometer;
class MiniSpeedometer;
class MiniTorqometer;
class Posometer;
class SlideTransitionX;
class Speedometer;
class Torqometer;
struct LiveValues;

// What the gauges report, forwarded by the page to its state.
struct GaugeCallbacks
{
    std::function<void()> onStartStop;
    std::function<void(double)> onSpeedTarget;
    std::function<void(double)> onTorqueTarget;
    std::function<void(double)> onPositionTarget;
    std::function<void(double)> onPositionDrag;
    std::function<void(double)> onMitPositionTarget;
    std::function<void(double, double, double, double, double)> onMitParameters;
    std::function<void(bool held)> onDragEnded; // see InteractiveGauge::setOnDragEnded
    // Whether the link in use carries an MIT set-point (only USB does); asked when the MIT
    // dialog opens.
    std::function<bool()> mitReachesMotor;
};

// The temperature label between the small gauges: "motor/driver°C" while running, coloured from
// light green to light red as the hotter of the two approaches 100 °C.
class TemperatureLabel : public QWidget
{
    Q_OBJECT

public:
    explicit TemperatureLabel(QWidget *parent = nullptr);
    void show(bool running, int motorTemp, int driverTemp);
    QString text() const { return m_text->text(); }
    QColor colour() const { return m_colour; }
    static QColor colourFor(int motorTemp, int driverTemp);
    // The room under the text: by design 58 pixels, less where the text would reach up into the
    // big gauge's box.
    static int designGap();
    void setBottomGap(int gap);
    int textHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_text;
    QSpacerItem *m_gap;
    QColor m_colour;
    bool m_shown = false;
};

// The gauges of one control mode, as built for the sizes given (design pixels, scaled here).
// Values come from the state at construction; later changes arrive through the update methods,
// which reach whichever gauges this mode shows.
class GaugeSet : public QWidget
{
    Q_OBJECT

public:
    GaugeSet(const UiContext &ui, int mode, double bigSize, double smallSize, const LiveValues &values,
             const GaugeCallbacks &callbacks, QWidget *parent = nullptr);

    int mode() const { return m_mode; }
    QSize sizeHint() const override;
    // Rectangles of this set's area its gauges must not cover (the corners of the status row);
    // the MIT set moves and, if it must, shrinks its gauges to keep clear of them.
    void setKeepOut(const QList<QRect> &keepOut);

    void updateSpeedRef(double rpm);
    void updateSpeedMeas(double rpm);
    void updateTorqueRef(double nm);
    void updateTorqueMeas(double nm);
    void updatePosMeas(double degrees);
    void updatePosRef(double degrees);
    void setRunning(bool running);
    void setRanges(double maxSpeedRpm, double maxTorqueNm);
    void setTemperatures(bool running, int motorTemp, int driverTemp);
    void setMitValues(double speedFF, double torqueFF, double kp, double kd);

    Speedometer *speedometer() const { return m_speed; }
    Torqometer *torqometer() const { return m_torque; }
    Posometer *posometer() const { return m_position; }
    MiniSpeedometer *miniSpeedometer() const { return m_miniSpeed; }
    MiniTorqometer *miniTorqometer() const { return m_miniTorque; }
    MiniPosometer *miniPosometer() const { return m_miniPosition; }
    TemperatureLabel *temperatureLabel() const { return m_temperature; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildSingle(const UiContext &ui, double big, double small, const LiveValues &values,
                     const GaugeCallbacks &callbacks);
    void buildMit(const UiContext &ui, double big, const LiveValues &values, const GaugeCallbacks &callbacks);
    void placeMit();
    QSize mitGaugeBox(double scale) const;

    int m_mode;
    QWidget *m_big = nullptr; // speed, torque and position modes: the big gauge and the row
    QWidget *m_left = nullptr;
    QWidget *m_right = nullptr;
    Speedometer *m_speed = nullptr;
    Torqometer *m_torque = nullptr;
    Posometer *m_position = nullptr;
    MiniSpeedometer *m_miniSpeed = nullptr;
    MiniTorqometer *m_miniTorque = nullptr;
    MiniPosometer *m_miniPosition = nullptr;
    TemperatureLabel *m_temperature = nullptr;
    QList<QRect> m_keepOut;
    double m_mitGauge = 0; // the MIT set's gauge size by design
    int m_mitGap = 0;      // between its speed and torque gauges
};

// The gauge group of the home page: the set for the present mode, replaced by a 500 ms slide
// when the mode changes; the set that slid out is deleted. The portrait page and the landscape
// drawer each hold one.
class GaugePanel : public QWidget
{
    Q_OBJECT

public:
    GaugePanel(const UiContext &ui, double bigSize, double smallSize, const LiveValues &values,
               GaugeCallbacks callbacks, QWidget *parent = nullptr);

    // Builds the set for `mode` from the values now and slides it in (no slide for the same mode).
    void showMode(int mode);
    GaugeSet *current() const;
    QSize sizeHint() const override;
    // In this panel's coordinates; handed to every set shown from now on.
    void setKeepOut(const QList<QRect> &keepOut);

private:
    UiContext m_ui;
    double m_bigSize;
    double m_smallSize;
    const LiveValues &m_values;
    GaugeCallbacks m_callbacks;
    SlideTransitionX *m_slide;
    QList<QRect> m_keepOut;
};

} // namespace rv
