#pragma once

#include "common/localizations.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace rv {

class GaugeCentreButton;
class StatusButton;
class WaveLoading;

// The column beside the charts in landscape: the state indicator and the power display, borrowed
// from the portrait status row, and a start/stop button. The gauges live in the edge drawer
// there, but the motor must stay stoppable, and its state readable, without opening it.
class LandscapeControls : public QWidget
{
    Q_OBJECT

public:
    LandscapeControls(const UiContext &ui, std::function<void()> onStartStop, QWidget *parent = nullptr);

    // Puts the indicator and the power display into the column (their owner takes them back).
    void adopt(StatusButton *status, WaveLoading *wave);
    void setRunning(bool running);
    GaugeCentreButton *startStop() const { return m_startStop; }

private:
    QVBoxLayout *m_column;
    GaugeCentreButton *m_startStop;
};

} // namespace rv
