#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace rv {

// The integer stepper of the parameter rows: "-", the value, "+". "-" stops at 0 (typing may go
// below), "+" stops at the largest integer; every change made here is reported. A value set by
// the owner is shown without being reported back.
class NumChangeWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBoxHeight = 23; // logical pixels, not scaled

    explicit NumChangeWidget(int value = 0, QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    void setOnValueChanged(std::function<void(int)> callback) { m_onValueChanged = std::move(callback); }

    // The two buttons' actions.
    void minusNum();
    void addNum();

    QPushButton *minusButton() const { return m_minus; }
    QPushButton *plusButton() const { return m_plus; }
    QLineEdit *field() const { return m_field; }

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void change(int value, bool updateField);
    void onTextEdited(const QString &text);

    int m_value;
    QPushButton *m_minus;
    QLineEdit *m_field;
    QPushButton *m_plus;
    std::function<void(int)> m_onValueChanged;
};

} // namespace rv
