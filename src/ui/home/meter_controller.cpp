#include "ui/home/meter_controller.h"

#include "ui/home/gauge_group.h"
#include "ui/instruments/statusbutton.h"
#include "ui/instruments/waveloading.h"
#include "ui/shell/int_extension.h"

#include <algorithm>
#include <cmath>

namespace rv {

MeterController::MeterController(StatusButton *status, WaveLoading *wave, GaugePanel *gauges, QWidget *parent)
    : QWidget(parent), m_status(status), m_wave(wave), m_gauges(gauges)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_gauges, m_status, m_wave})
        w->setParent(this);
    // The corners above the gauges' dial stay clickable.
    m_status->raise();
    m_wave->raise();
}

void MeterController::reclaimCorners()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_status, m_wave})
        if (w->parentWidget() != this) {
            w->setParent(this);
            w->show();
            w->raise();
        }
    place();
}

void MeterController::resizeEvent(QResizeEvent *)
{
    place();
}

void MeterController::place()
{
    const int w = width();
    const int side = static_cast<int>(std::lround(px(75)));
    // Spread around the width: indicator, a gap of the screen width less 250 design pixels, the
    // wave display; what is left goes half-measure to the ends.
    const double gap = std::max(0.0, w - px(250));
    const int margin = std::max(0, static_cast<int>((w - 2 * side - gap) / 6));
    const QRect statusBox(margin, 0, side, side);
    const QRect waveBox(w - margin - side, 0, side, side);
    // While the landscape layout has them, they are placed there.
    if (m_status->parentWidget() == this)
        m_status->setGeometry(statusBox);
    if (m_wave->parentWidget() == this)
        m_wave->setGeometry(waveBox);
    // 45 design pixels lower when there is room for the whole group; on a short window the group
    // moves up between the corners (the dial's top is narrow) rather than squeeze its small row
    // onto the big gauge's value texts.
    const int room = height() - m_gauges->sizeHint().height();
    const int top = std::clamp(room, static_cast<int>(std::lround(px(10))), static_cast<int>(std::lround(px(45))));
    m_gauges->setGeometry(0, top, w, std::max(0, height() - top));
    // The corners stay readable and clickable: no gauge may lie under them.
    m_gauges->setKeepOut({statusBox.translated(0, -top), waveBox.translated(0, -top)});
}

} // namespace rv
