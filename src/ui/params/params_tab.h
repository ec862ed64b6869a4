#pragma once

#include "paramrows/row_types.h"
#include "ui/params/field_bindings.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace rv {

class Motor;
class ParamCard;
class Preferences;
class ToastSink;

// A tab of the parameters page built from the row tables: a vertical list of cards, then 80
// design pixels of empty space so the page's floating buttons never cover the last row.
//
// For the page frame: call refresh() whenever the page would be rebuilt (a read arrived, the run
// state changed, the drawer opened). It updates the fields in place and keeps the one under the
// user's fingers as typed; only a change of link mode (USB <-> serial/bridge) builds the cards
// afresh. refreshRequested() is emitted after the user changed a value other fields show (a
// dropdown, a switch, the serial port): the tab has refreshed itself already, and the page may
// refresh its other tabs.
class ParamsTab : public QScrollArea
{
    Q_OBJECT
public:
    using TabSpecFor = const paramrows::TabSpec &(*)(paramrows::LinkMode);

    ParamsTab(TabSpecFor specFor, Motor &motor, Preferences &prefs, ToastSink &toasts, QWidget *parent);
    ~ParamsTab() override;

    void refresh();
    // Only the cards of one kind (the zero card's live position follows every runtime record).
    void refreshCard(paramrows::Card card);
    // Takes the texts still being typed, then names the fields whose text cannot be stored.
    QStringList finishEditingAndListInvalid();
    paramrows::LinkMode linkMode() const { return m_mode; }
    // The link mode the motor's engine is in now.
    static paramrows::LinkMode currentMode(const Motor &motor);

signals:
    void refreshRequested();

private:
    void build();
    void runAction(paramrows::Action action);
    int labelWidthFor(paramrows::Card card) const;

    TabSpecFor m_specFor;
    Motor &m_motor;
    Preferences &m_prefs;
    ToastSink &m_toasts;
    paramrows::LinkMode m_mode = paramrows::LinkMode::Aspep;
    std::unique_ptr<TabContext> m_context;
    QPointer<QWidget> m_body;
    std::vector<QPointer<ParamCard>> m_cards;
};

// The motor parameters tab ("电机参数"): electrical, mechanical and interface parameters, the
// calibrations and the zero position.
class MotorParamsTab : public ParamsTab
{
    Q_OBJECT
public:
    MotorParamsTab(Motor &motor, Preferences &prefs, ToastSink &toasts, QWidget *parent = nullptr);
};

// The drive tab ("驱动参数"): control modes, limits, loop gains and ramps; over serial/bridge also
// flux weakening, the trajectory and the ramp command durations.
class DriveTab : public ParamsTab
{
    Q_OBJECT
public:
    DriveTab(Motor &motor, Preferences &prefs, ToastSink &toasts, QWidget *parent = nullptr);
};

} // namespace rv
