#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QCustomPlot;

namespace rv {

// One clock for every chart in the window: a chart with a new picture books its plot, and the
// next tick replots all booked plots together. Thirty pictures a second is as smooth as an eye
// follows a scrolling line, and four charts replotting in one tick cost one pass of painting
// instead of four at scattered moments. The clock runs only while something is booked.
class ReplotPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 33;

    // The pacer the window's charts share.
    static ReplotPacer &shared();

    explicit ReplotPacer(QObject *parent = nullptr);

    // Replots `plot` at the next tick (once, however often it is booked before). A `prepare`
    // given runs at the tick first: it hands the plot its data then, once per tick however many
    // packets came in between, and returns false when the picture would not change, which skips
    // the replot. A plot booked again before the tick keeps its first `prepare`.
    void book(QCustomPlot *plot, std::function<bool()> prepare = {});
    bool isBooked(const QCustomPlot *plot) const;
    bool isRunning() const { return m_timer.isActive(); }
    // Replots every booked plot now; the timer calls this, tests may too.
    void tick();

private:
    QTimer m_timer;
    struct Booking
    {
        QPointer<QCustomPlot> plot;
        std::function<bool()> prepare;
    };
    QList<Booking> m_booked;
};

} // namespace rv
