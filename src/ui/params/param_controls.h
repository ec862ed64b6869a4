#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>

class QLabel;
class QToolButton;

namespace rv {

// An on/off switch drawn as a pill with a knob. It is a checkable button, so a tap emits
// clicked(bool) and a refresh's setChecked() emits nothing the rows listen to.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Drawn with an amber ring while the motor does not hold the switch's state yet.
    void setUnsynced(bool unsynced);
    bool unsynced() const { return m_unsynced; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_unsynced = false;
};

// The pole-pair stepper: "−", the number, "+". The minus button stops at 0; the plus button has no
// upper bound but saturates at the int32 range the value travels in, rather than overflowing.
// Only a press of either button reports a value; setValue() reports nothing.
class PolePairStepper : public QWidget
{
    Q_OBJECT
public:
    explicit PolePairStepper(QWidget *parent = nullptr);
    void setValue(std::int64_t value);
    std::int64_t value() const { return m_value; }
    // The number shows in amber while the motor does not hold it yet.
    void setUnsynced(bool unsynced);
    bool unsynced() const { return m_unsynced; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }

signals:
    void valueChosen(std::int64_t value);

private:
    void step(int delta);

    std::int64_t m_value = 0;
    bool m_unsynced = false;
    QToolButton *m_minus;
    QToolButton *m_plus;
    QLabel *m_label;
};

} // namespace rv
