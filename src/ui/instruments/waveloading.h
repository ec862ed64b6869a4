#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace rv {

// Paints the wave display's circle: two bands of quadratic Bézier half-waves filled up to the
// level, the back one translucent, the front one twice as fast, clipped to the inscribed ellipse.
struct BezierPainter
{
    static constexpr double kStrokeWidth = 3.0;
    static constexpr int kBackWaveAlpha = 88;
    static constexpr double kMinLevel = 0.05;

    double amplitude = 1.0;
    QColor waveColor;
    double level = kMinLevel; // the fill level, 0..1 of the height (at least kMinLevel)
    double animation = 0.0;   // 0..1 through one cycle

    // The band in the wave's own coordinates (origin at its bottom-left, y up is negative):
    // up to the level, six half-waves of width c alternately above and below it, then down by
    // the height and back: three wave periods wide.
    static QPainterPath wavePath(double c, double height, double amplitude, double level);
    // How far each band is moved left of the box at animation value a.
    static double backWaveShift(double c, double a) { return -4 * c + 2 * c * a; }
    static double frontWaveShift(double c, double a) { return -4 * c + 2 * c * a * 2; }

    void paint(QPainter &painter, const QSizeF &size) const;
};

// The same picture from parts drawn once: the ring, the two bands and the circle that clips
// them, at device pixels. A frame of the rolling waves is then a few blits at whole-pixel
// shifts instead of antialiased curves, which the raster engine spreads over its thread pool at
// a cost of its own.
struct WaveLayers
{
    QImage ring;
    QImage back;
    QImage front;
    QImage circle;
    double width = 0; // logical
    double ratio = 1;

    // The parts of `state`'s picture (its animation value aside) in a box of `size`.
    static WaveLayers render(const BezierPainter &state, const QSizeF &size, double ratio);
    bool isNull() const { return circle.isNull(); }
    // The picture at animation value `a` into `frame`, which must be the circle's size.
    void compose(QImage &frame, double a) const;
};

// The wave display at the top right of the home page: the motor's share of its nominal power
// as a water level in a circle, with two text lines (power and bus voltage) under a lightning
// icon. The waves roll while the level moves: a change of the level by a visible step sets them
// rolling for a few cycles, after which the water lies still until the next such change. A level that stays where it is
// costs nothing, and neither does a display out of sight. While rolling, the display paints at
// a film's rate rather than the screen's: the waves are slow, and each frame repaints whatever
// lies under the display's corners.
class WaveLoading : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 1200;
    static constexpr int kFrameMs = 40;     // 25 frames a second
    static constexpr int kSettleCycles = 2; // rolling after the last change of the level
    static constexpr double kMinChange = 0.01;
    static constexpr double kRollChange = 0.05; // from the level the waves last rolled for
    static const QColor kEmptyColor; // white at 30 %
    static const QColor kFullColor;  // light green

    WaveLoading(const QSizeF &size, double progress = 0.0, const QString &text1 = {},
                const QString &text2 = {}, QWidget *parent = nullptr);

    // Takes a new power ratio. It is clamped to 0..1 (a motor braking reports negative power, a
    // nominal power of 0 gives no ratio at all) and a value that is not a number is ignored, so
    // the colour blend always stays between its two ends. Changes of 0.01 or less are ignored;
    // larger ones are shown, and set the waves rolling once the level is more than 0.05 away
    // from where they last rolled.
    void updateProgress(double p);
    void updateText1(const QString &text);
    void updateText2(const QString &text);

    double progress() const { return m_progress; }
    double amplitude() const { return 1.0 + 4.0 * m_progress; }
    QColor waveColor() const { return waveColorFor(m_progress); }
    QString text1() const { return m_text1; }
    QString text2() const { return m_text2; }
    double animationValue() const;
    bool isAnimating() const { return m_frame.isActive(); }

    // White at 30 % at 0, light green at 1, blended per channel in between.
    static QColor waveColorFor(double progress);
    // The painter for the current state at animation value `a`.
    BezierPainter painterAt(double a) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintTexts(QPainter &p) const;
    const QPixmap &textLayer();
    const QImage &waveFrame(double a);
    // The level moved: roll for kSettleCycles from now (only on screen).
    void stir();
    void nextFrame();

    double m_progress;
    double m_rolledAt = m_progress; // the level the waves last rolled for
    QString m_text1;
    QString m_text2;
    QTimer m_frame;
    QElapsedTimer m_sinceStart; // of the present rolling; a cycle starts at 0
    qint64 m_rollUntilMs = 0;
    QPixmap m_textLayer;        // the icon and the two lines, drawn again only when they change
    bool m_textLayerValid = false;
    WaveLayers m_layers;        // drawn again when the level, size or pixel ratio changes
    QImage m_waveFrame;
};

} // namespace rv
