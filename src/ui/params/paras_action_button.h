#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QTimer>

namespace rv {

// Where the parts of a round action button go inside a widget of `size`: the disc, the icon in
// its upper half and the one-line label below the icon.
struct ActionButtonGeometry
{
    QRectF disc;
    QRectF icon;
    QRectF label;
};
ActionButtonGeometry actionButtonGeometry(const QSizeF &size);

// A round floating button of the parameters page: an icon above a one-line label. It can also
// report a long press; the release that ends a long press is swallowed, so a long press never
// also counts as a tap (a long press on SYNC must not send the parameters).
class ParasActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    // The platform's usual hold time for a long press.
    static constexpr int kLongPressMs = 500;

    ParasActionButton(const QString &iconPath, const QString &label, QWidget *parent = nullptr);

    // Off by default: a plain button never starts the long-press timer.
    void setLongPressEnabled(bool enabled) { m_longPressEnabled = enabled; }
    bool longPressActive() const { return m_longPressed; }

    QSize sizeHint() const override;

signals:
    void longPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void onHoldElapsed();

    QString m_iconPath;
    QTimer m_hold;
    bool m_longPressEnabled = false;
    bool m_longPressed = false;
};

} // namespace rv
