#include "ui/params/params_tab.h"

#include "motor/motor.h"
#include "paramrows/param_actions.h"
#include "protocol/motor_control_protocol.h"
#include "ui/params/param_card.h"
#include "ui/shell/int_extension.h"

#include <QVBoxLayout>

namespace rv {

using namespace paramrows;

ParamsTab::ParamsTab(TabSpecFor specFor, Motor &motor, Preferences &prefs, ToastSink &toasts, QWidget *parent)
    : QScrollArea(parent), m_specFor(specFor), m_motor(motor), m_prefs(prefs), m_toasts(toasts)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tab scrolls its cards on the drawer's dark background, not beside a light default bar.
    setStyleSheet(thinScrollAreaStyle());
    m_mode = currentMode(motor);
    build();
    refresh();
}

ParamsTab::~ParamsTab()
{
    // The rows go while the context they refer to is still here.
    delete takeWidget();
}

LinkMode ParamsTab::currentMode(const Motor &motor)
{
    return motor.mcp().usbMode() ? LinkMode::Usb : LinkMode::Aspep;
}

void ParamsTab::build()
{
    // The rows of the old mode may be the ones whose signal is running now: let them go later.
    if (QWidget *old = takeWidget())
        old->deleteLater();
    m_cards.clear();

    // One context for the life of the tab: a row whose signal led here is still running inside it.
    if (!m_context) {
        m_context = std::make_unique<TabContext>(TabContext{
            m_motor, m_prefs, m_toasts, DwLocalizations::fromSystem(), m_mode,
            [this] {
                refresh();
                emit refreshRequested();
            },
            [this](Action a) { runAction(a); }});
    }
    m_context->mode = m_mode;

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(qRound(px(8)), qRound(px(8)), qRound(px(8)), 0);
    column->setSpacing(qRound(px(8)));
    const TabSpec &tab = m_specFor(m_mode);
    for (const CardSpec &c : tab.cards) {
        auto *card = new ParamCard(c, tab.rowsOf(c.card), *m_context, labelWidthFor(c.card), body);
        m_cards.emplace_back(card);
        column->addWidget(card);
    }
    column->addSpacing(qRound(px(80)));
    column->addStretch();
    setWidget(body);
    m_body = body;
}

int ParamsTab::labelWidthFor(Card card) const
{
    // The serial/bridge interfaces card has long labels ("CAN MASTER ID").
    if (card == Card::Interfaces && m_mode == LinkMode::Aspep)
        return qRound(px(92));
    return qRound(px(72));
}

void ParamsTab::refresh()
{
    const LinkMode mode = currentMode(m_motor);
    if (mode != m_mode) {
        m_mode = mode;
        build();
    }
    for (const auto &card : m_cards)
        if (card)
            card->refresh();
}

void ParamsTab::refreshCard(Card card)
{
    if (currentMode(m_motor) != m_mode)
        return; // a change of link rebuilds the whole tab with the next full refresh
    for (const auto &c : m_cards)
        if (c && c->card() == card)
            c->refresh();
}

QStringList ParamsTab::finishEditingAndListInvalid()
{
    QStringList invalid;
    for (const auto &card : m_cards) {
        if (!card)
            continue;
        card->finishEditing();
        invalid += card->invalidFieldNames();
    }
    return invalid;
}

void ParamsTab::runAction(Action action)
{
    // The delayed steps run on the Motor's scheduler with the Motor as their owner: a sequence
    // started here finishes even when the drawer closes meanwhile. The reads they cause refresh
    // the page when their answers arrive.
    ParamActions(m_motor).run(action);
}

MotorParamsTab::MotorParamsTab(Motor &motor, Preferences &prefs, ToastSink &toasts, QWidget *parent)
    : ParamsTab(&motorParamsTab, motor, prefs, toasts, parent)
{
    setObjectName(QStringLiteral("motorParamsTab"));
}

DriveTab::DriveTab(Motor &motor, Preferences &prefs, ToastSink &toasts, QWidget *parent)
    : ParamsTab(&driveTab, motor, prefs, toasts, parent)
{
    setObjectName(QStringLiteral("driveTab"));
}

} // namespace rv
