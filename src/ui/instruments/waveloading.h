#pragma once

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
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

// The wave display at the top right of the home page: the motor's share of its nominal power
// as a water level in a circle, with two text lines (power and bus voltage) under a lightning
// icon. The waves roll for as long as the display is on screen.
class WaveLoading : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 1200;
    static constexpr double kMinChange = 0.01;
    static const QColor kEmptyColor; // white at 30 %
    static const QColor kFullColor;  // light green

    WaveLoading(const QSizeF &size, double progress = 0.0, const QString &text1 = {},
                const QString &text2 = {}, QWidget *parent = nullptr);

    // Takes a new power ratio. It is clamped to 0..1 (a motor braking reports negative power, a
    // nominal power of 0 gives no ratio at all) and a value that is not a number is ignored, so
    // the colour blend always stays between its two ends. Changes of 0.01 or less are ignored.
    void updateProgress(double p);
    void updateText1(const QString &text);
    void updateText2(const QString &text);

    double progress() const { return m_progress; }
    double amplitude() const { return 1.0 + 4.0 * m_progress; }
    QColor waveColor() const { return waveColorFor(m_progress); }
    QString text1() const { return m_text1; }
    QString text2() const { return m_text2; }
    double animationValue() const;
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    // White at 30 % at 0, light green at 1, blended per channel in between.
    static QColor waveColorFor(double progress);
    // The painter for the current state at animation value `a`.
    BezierPainter painterAt(double a) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void paintTexts(QPainter &p) const;

    double m_progress;
    QString m_text1;
    QString m_text2;
    QVariantAnimation m_animation;
};

} // namespace rv
