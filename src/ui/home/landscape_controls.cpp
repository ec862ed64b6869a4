/*
 * A fixed-width column for the landscape layout: a start/stop button kept at the bottom under a
 * stretch, with the status indicator and the power display inserted above it by adopt(). The
 * button only reports clicks through the callback; setRunning() sets its look from outside.
 */
#include "ui/home/landscape_controls.h"

#include "ui/instruments/gauge_button.h"
#include "ui/instruments/statusbutton.h"
#include "ui/instruments/waveloading.h"
#include "ui/shell/int_extension.h"

#include <QVBoxLayout>

#include <cmath>

namespace rv {

namespace {
// Rounds a size in design pixels, after px() scales it, to whole screen pixels.
int scaled(double designPixels)
{
    return static_cast<int>(std::lround(px(designPixels)));
}
} // namespace

LandscapeControls::LandscapeControls(const UiContext &ui, std::function<void()> onStartStop, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)),
      m_startStop(new GaugeCentreButton(ui, gauge::GaugeIcon::PowerSwitch, this))
{
    setObjectName(QStringLiteral("landscapeControls"));
    const int side = scaled(75);
    // The button's side plus the 10-design-pixel margin on each side, so the column is exactly as
    // wide as the button needs.
    setFixedWidth(side + 2 * scaled(10));
    m_column->setContentsMargins(scaled(10), scaled(10), scaled(10), scaled(10));
    m_column->setSpacing(scaled(12));
    m_startStop->setObjectName(QStringLiteral("landscapeStartStop"));
    m_startStop->setFixedSize(side, side);
    // An empty callback is allowed; a click then does nothing.
    connect(m_startStop, &QAbstractButton::clicked, this, [onStartStop = std::move(onStartStop)] {
        if (onStartStop)
            onStartStop();
    });
    m_column->addStretch(1);
    m_column->addWidget(m_startStop, 0, Qt::AlignHCenter);
}

void LandscapeControls::adopt(StatusButton *status, WaveLoading *wave)
{
    // Indicator on top, power display under it, the start/stop button at the bottom.
    for (QWidget *w : std::initializer_list<QWidget *>{status, wave}) {
        // Widgets that already belong to the column are left alone. Otherwise setParent() hides
        // them, so they are shown again.
        if (w->parentWidget() == this)
            continue;
        w->setParent(this);
        w->show();
    }
    // Inserted at 0 and 1, above the stretch, only when not yet in the layout, so calling adopt()
    // again never adds them twice.
    if (m_column->indexOf(status) < 0)
        m_column->insertWidget(0, status, 0, Qt::AlignHCenter);
    if (m_column->indexOf(wave) < 0)
        m_column->insertWidget(1, wave, 0, Qt::AlignHCenter);
}

void LandscapeControls::setRunning(bool running)
{
    m_startStop->setRunning(running);
}

} // namespace rv
