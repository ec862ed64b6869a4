#pragma once

#include "common/localizations.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

namespace rv {

// One page button: a dark rounded tile with an icon above a label.
class MyBottomButton : public QAbstractButton
{
    Q_OBJECT

public:
    static const QColor kBackground;
    static constexpr int kRadius = 10;

    MyBottomButton(const QString &label, const QString &iconPath, std::function<void()> onTap,
                   QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconPath;
};

// The row of four page buttons under the gauges: parameters, drive, data (the ODrive browser
// while the link is USB) and debug log. The row asks `usbMode` each time it refreshes its labels.
class MyBottomButtonRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtons = 4;

    MyBottomButtonRow(const UiContext &ui, std::function<void(int)> onTap, std::function<bool()> usbMode,
                      QWidget *parent = nullptr);

    // Re-reads the link mode: button 2 reads "ODrive参数" over USB, "数据存储" otherwise.
    void refresh();
    MyBottomButton *button(int index) const { return m_buttons.at(static_cast<std::size_t>(index)); }
    // The label of button `index` for a link mode, localised.
    static QString labelFor(const UiContext &ui, int index, bool usbMode);

private:
    UiContext m_ui;
    std::function<void(int)> m_onTap;
    std::function<bool()> m_usbMode;
    std::array<MyBottomButton *, kButtons> m_buttons{};
};

} // namespace rv
