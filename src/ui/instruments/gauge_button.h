#pragma once

#include "common/localizations.h"
#include "ui/instruments/gauge_painter.h"

#include <QAbstractButton>

namespace rv {

// The round button in the middle of a large gauge. As a start/stop button it shows the power
// switch above "START" or "STOP"; on a gauge without a button it only shows the gauge's icon,
// is disabled and lets clicks through to the dial.
class GaugeCentreButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr QRgb kRunningBackground = 0xFF2F3341;
    static constexpr QSize kSwitchSize{22, 22};
    static constexpr double kFontSize = 11;

    GaugeCentreButton(const UiContext &ui, gauge::GaugeIcon icon, QWidget *parent = nullptr);

    // false: an inert icon instead of a button.
    void setStartStop(bool startStop);
    bool isStartStop() const { return m_startStop; }
    void setRunning(bool running);
    bool isRunning() const { return m_running; }

    // The caption the button shows now (empty without a start/stop button).
    QString caption() const;
    QColor background() const;
    QColor foreground() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UiContext m_ui;
    gauge::GaugeIcon m_icon;
    bool m_startStop = true;
    bool m_running = false;
};

} // namespace rv
