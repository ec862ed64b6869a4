#pragma once

#include "common/localizations.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

namespace rv {

// Background and glyph colours of a title-bar button in its three states.
struct WindowButtonColors
{
    QColor normal;
    QColor mouseOver;
    QColor mouseDown;
    QColor iconNormal;
    QColor iconMouseOver;
    QColor iconMouseDown;
};

// Minimise and maximise: a faint white wash on hover.
WindowButtonColors buttonColors();
// Close: red on hover, dark red while pressed, as every desktop user expects.
WindowButtonColors closeButtonColors();

// One title-bar button; the glyph is drawn with QPainter so it stays sharp at any pixel ratio
// and looks the same on every platform.
class WindowButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Glyph { Minimise, Maximise, Restore, Close };

    static constexpr QSize kSize{46, 32};

    WindowButton(Glyph glyph, const WindowButtonColors &colors, QWidget *parent = nullptr);

    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph glyph);
    // Colours for the state the button is in now (pressed beats hovered).
    QColor backgroundColor() const;
    QColor iconColor() const;
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void drawGlyph(QPainter &p) const;

    Glyph m_glyph;
    WindowButtonColors m_colors;
    bool m_hovered = false;
};

// Minimise, maximise/restore and close for our frameless window, in that order.
class WindowButtons : public QWidget
{
    Q_OBJECT

public:
    explicit WindowButtons(const UiContext &ui, QWidget *parent = nullptr);

    WindowButton *minimizeButton() const { return m_minimize; }
    WindowButton *maximizeButton() const { return m_maximize; }
    WindowButton *closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleMaximized();
    void syncMaximizeGlyph();

    WindowButton *m_minimize;
    WindowButton *m_maximize;
    WindowButton *m_close;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace rv
