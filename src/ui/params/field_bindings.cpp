#include "ui/params/field_bindings.h"

#include "common/preferences.h"
#include "motor/motor.h"
#include "paramrows/row_edit.h"
#include "ui/params/param_controls.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/toast_sink.h"
#include "ui/shell/wheel_focus.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rv {

using namespace paramrows;

namespace {

// Reports what an edit did: a warning toast, and a refresh of the page when the row asks for one.
void reportEdit(const EditOutcome &out, TabContext &ctx)
{
    if (out.warning)
        ctx.toasts.warningToast(out.warning->show(ctx.ui));
    if (out.refresh && ctx.requestRefresh)
        ctx.requestRefresh();
}

// The look of a field that differs from the motor's last read: SYNC would send it.
const QString kUnsyncedColour = QStringLiteral("#FFB74D");
const QString kErrorColour = QStringLiteral("#E57373");

bool unsynced(const Field &field, TabContext &ctx)
{
    return fieldUnsynced(field, ctx.motor.parameters(), ctx.motor.retrievedParameters());
}

QString unsyncedTip(TabContext &ctx)
{
    return ctx.ui.toLocal(QStringLiteral("未同步：点击同步发送到电机"));
}

// Marks `w` (a line edit or a combo box) with a border of `colour`, or none, and the tooltip.
void markBorder(QWidget *w, const char *type, const QString &colour, const QString &tip)
{
    const QString sheet = colour.isEmpty() ? QString()
                                           : QStringLiteral("%1 { border: 1px solid %2; }").arg(QLatin1String(type), colour);
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
    w->setToolTip(tip);
}

class TextBinding final : public FieldBinding
{
public:
    TextBinding(const Field &field, TabContext &ctx, QWidget *parent)
        : m_field(field), m_ctx(ctx), m_edit(new QLineEdit(parent))
    {
        m_edit->setPlaceholderText(field.hint.show(ctx.ui));
        m_edit->setReadOnly(field.kind == FieldKind::ReadOnlyText);
        if (field.kind == FieldKind::ReadOnlyText)
            m_edit->setEnabled(false);
        m_edit->setObjectName(objectNameFor(field));
        m_edit->setMinimumWidth(qRound(px(32))); // rows share a 280-pixel drawer with label and unit
        QObject::connect(m_edit, &QLineEdit::textEdited, m_edit, [this](const QString &text) { onEdited(text); });
        // The text is taken only as a whole, when the user is done with it (Return, Tab, leaving the
        // field): each keystroke's prefix would otherwise be stored on the way ("300000000" on the
        // way to "3000000000").
        QObject::connect(m_edit, &QLineEdit::editingFinished, m_edit, [this] { finishEditing(); });
    }

    QWidget *widget() const override { return m_edit; }

    void refresh() override
    {
        if (m_field.kind != FieldKind::ReadOnlyText)
            m_edit->setEnabled(fieldEnabled(m_field, m_ctx.motor.parameters()));
        if (m_refusal) {
            showLook();
            return; // the text the user typed stays until they change it
        }
        if (m_edit->hasFocus() && !m_edit->isReadOnly()) {
            const auto &set = m_ctx.motor.parameters();
            if (textHoldsValue(m_field, m_edit->text(), set, &m_ctx.prefs)) {
                showLook();
                return;
            }
            // Half-typed text ("-", "1e") stays while nothing changed underneath it.
            if (heldValues(m_field, set, &m_ctx.prefs) == m_shownHeld) {
                showLook();
                return;
            }
            m_typed = false; // a read changed the value under the text: the motor's value shows
        }
        show();
    }

    void finishEditing() override
    {
        if (!m_typed) {
            show(); // leaving the field shows the stored value in the row's own form
            return;
        }
        auto &set = m_ctx.motor.parameters();
        const Edit edit = editFromText(m_field, m_edit->text(), set);
        if (edit.kind == Edit::Kind::Nothing) {
            // The parameter keeps the value it had before this edit; the text stays to be mended.
            m_refusal = refusalText(edit, m_ctx.ui);
            showLook();
            return;
        }
        m_typed = false;
        m_refusal.reset();
        // The same value as held (2.3 typed over the 2.299999952316284 read) changes nothing, so
        // SYNC has nothing to send for it.
        const bool same = edit.kind != Edit::Kind::Warning && textHoldsValue(m_field, m_edit->text(), set, &m_ctx.prefs);
        const EditOutcome out = same ? EditOutcome{} : applyEdit(m_field, edit, set, &m_ctx.prefs);
        show();
        reportEdit(out, m_ctx);
    }

    bool holdsInvalidText() const override { return m_refusal.has_value(); }

private:
    static QString objectNameFor(const Field &f)
    {
        if (f.source == Source::Preference)
            return QString::fromLatin1(f.prefKey);
        return QStringLiteral("param%1%2").arg(f.id).arg(f.format == Format::LowByte ? QStringLiteral("segments") : QString());
    }

    void show()
    {
        const auto &set = m_ctx.motor.parameters();
        const QString text = fieldText(m_field, set, &m_ctx.prefs, m_ctx.motor.lastPositionRad());
        if (m_edit->text() != text)
            m_edit->setText(text);
        m_shownHeld = heldValues(m_field, set, &m_ctx.prefs);
        showLook();
    }

    // Red with the reason while the text cannot be stored; amber while the motor does not hold
    // the value yet; plain otherwise.
    void showLook()
    {
        m_edit->setProperty("invalid", m_refusal.has_value());
        const bool pending = !m_refusal && unsynced(m_field, m_ctx);
        m_edit->setProperty("unsynced", pending);
        if (m_refusal)
            markBorder(m_edit, "QLineEdit", kErrorColour, *m_refusal);
        else if (pending)
            markBorder(m_edit, "QLineEdit", kUnsyncedColour, unsyncedTip(m_ctx));
        else
            markBorder(m_edit, "QLineEdit", QString(), QString());
    }

    void onEdited(const QString &text)
    {
        // Nothing is stored while typing. A text that has become valid loses its error look at
        // once; one that is not valid (yet) is only marked when editing finishes.
        m_typed = true;
        if (m_refusal && editFromText(m_field, text, m_ctx.motor.parameters()).kind != Edit::Kind::Nothing) {
            m_refusal.reset();
            showLook();
        } else if (m_refusal) {
            m_refusal = refusalText(editFromText(m_field, text, m_ctx.motor.parameters()), m_ctx.ui);
            showLook();
        }
    }

    Field m_field;
    TabContext &m_ctx;
    QLineEdit *m_edit;
    QList<std::optional<Number>> m_shownHeld;
    bool m_typed = false;                // the user typed since the field last showed a value
    std::optional<QString> m_refusal;    // why the typed text cannot be stored
};

class DropdownBinding final : public FieldBinding
{
public:
    DropdownBinding(const Field &field, TabContext &ctx, QWidget *parent)
        : m_field(field), m_ctx(ctx), m_box(new QComboBox(parent))
    {
        for (const Option &o : field.options)
            m_box->addItem(o.text.show(ctx.ui), o.value);
        m_box->setPlaceholderText(field.hint.show(ctx.ui));
        m_box->setObjectName(QStringLiteral("param%1").arg(field.id));
        wheelOnlyWhenFocused(m_box);
        // The list shows the whole texts; the closed box only needs to fit the row.
        // Narrow when closed (its hint and longest option would widen the row past the drawer);
        // the open list shows the whole texts.
        m_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_box->setMinimumContentsLength(6);
        m_box->setMinimumWidth(qRound(px(60)));
        // activated, not currentIndexChanged: choosing the item already shown stores it too, and a
        // refresh's setCurrentIndex stores nothing.
        QObject::connect(m_box, &QComboBox::activated, m_box, [this](int index) {
            auto &set = m_ctx.motor.parameters();
            const int value = m_box->itemData(index).toInt();
            reportEdit(applyEdit(m_field, editFromOption(m_field, value, set), set, &m_ctx.prefs), m_ctx);
        });
    }

    QWidget *widget() const override { return m_box; }

    void refresh() override
    {
        if (m_box->view() && m_box->view()->isVisible())
            return; // the list is open under the user's finger
        const auto shown = shownOption(m_field, m_ctx.motor.parameters());
        m_box->setCurrentIndex(shown ? m_box->findData(*shown) : -1);
        m_box->setEnabled(fieldEnabled(m_field, m_ctx.motor.parameters()));
        const bool pending = unsynced(m_field, m_ctx);
        m_box->setProperty("unsynced", pending);
        markBorder(m_box, "QComboBox", pending ? kUnsyncedColour : QString(), pending ? unsyncedTip(m_ctx) : QString());
    }

private:
    Field m_field;
    TabContext &m_ctx;
    QComboBox *m_box;
};

class SwitchBinding final : public FieldBinding
{
public:
    SwitchBinding(const Field &field, TabContext &ctx, QWidget *parent)
        : m_field(field), m_ctx(ctx), m_switch(new ToggleSwitch(parent))
    {
        m_switch->setObjectName(QStringLiteral("param%1").arg(field.id));
        QObject::connect(m_switch, &ToggleSwitch::clicked, m_switch, [this](bool on) {
            auto &set = m_ctx.motor.parameters();
            reportEdit(applyEdit(m_field, editFromSwitch(m_field, on), set, &m_ctx.prefs), m_ctx);
        });
    }

    QWidget *widget() const override { return m_switch; }
    void refresh() override
    {
        m_switch->setChecked(switchIsOn(m_field, m_ctx.motor.parameters()));
        const bool pending = unsynced(m_field, m_ctx);
        m_switch->setUnsynced(pending);
        m_switch->setToolTip(pending ? unsyncedTip(m_ctx) : QString());
    }

private:
    Field m_field;
    TabContext &m_ctx;
    ToggleSwitch *m_switch;
};

class StepperBinding final : public FieldBinding
{
public:
    StepperBinding(const Field &field, TabContext &ctx, QWidget *parent)
        : m_field(field), m_ctx(ctx), m_stepper(new PolePairStepper(parent))
    {
        m_stepper->setObjectName(QStringLiteral("param%1").arg(field.id));
        QObject::connect(m_stepper, &PolePairStepper::valueChosen, m_stepper, [this](std::int64_t v) {
            auto &set = m_ctx.motor.parameters();
            reportEdit(applyEdit(m_field, editFromStepper(m_field, v), set, &m_ctx.prefs), m_ctx);
            refresh(); // its unsynced look
        });
    }

    QWidget *widget() const override { return m_stepper; }
    void refresh() override
    {
        m_stepper->setValue(stepperValue(m_field, m_ctx.motor.parameters()));
        const bool pending = unsynced(m_field, m_ctx);
        m_stepper->setUnsynced(pending);
        m_stepper->setToolTip(pending ? unsyncedTip(m_ctx) : QString());
    }

private:
    Field m_field;
    TabContext &m_ctx;
    PolePairStepper *m_stepper;
};

// Status texts, read-only displays and buttons.
class LabelBinding final : public FieldBinding
{
public:
    LabelBinding(const Field &field, TabContext &ctx, QWidget *parent)
        : m_field(field), m_ctx(ctx), m_label(new QLabel(parent))
    {
        if (field.kind == FieldKind::Status) {
            m_label->setWordWrap(true); // "NOT Calibrated" beside a button in a narrow drawer
            m_label->setMinimumWidth(qRound(px(64)));
        }
        m_label->setObjectName(field.source == Source::Position ? QStringLiteral("position")
                                                                 : QStringLiteral("param%1").arg(field.id));
    }

    QWidget *widget() const override { return m_label; }

    void refresh() override
    {
        const auto &set = m_ctx.motor.parameters();
        if (m_field.kind == FieldKind::Status) {
            const bool calibrated = isCalibrated(m_field, set);
            m_label->setText((calibrated ? kCalibrated : kNotCalibrated).show(m_ctx.ui));
            // Over USB an uncalibrated motor is flagged in yellow; otherwise small white text.
            const bool warn = !calibrated && m_ctx.mode == LinkMode::Usb;
            m_label->setStyleSheet(warn ? QStringLiteral("color: #FFD54F;") : QStringLiteral("color: white;"));
            return;
        }
        m_label->setText(fieldText(m_field, set, &m_ctx.prefs, m_ctx.motor.lastPositionRad()));
        m_label->setStyleSheet(QStringLiteral("color: #9AA0A6;"));
    }

private:
    Field m_field;
    TabContext &m_ctx;
    QLabel *m_label;
};

class ButtonBinding final : public FieldBinding
{
public:
    ButtonBinding(const Field &field, TabContext &ctx, QWidget *parent) : m_button(new QPushButton(parent))
    {
        m_button->setText(field.caption.show(ctx.ui));
        m_button->setObjectName(QStringLiteral("action%1").arg(static_cast<int>(field.action)));
        m_button->setIcon(m_button->style()->standardIcon(iconFor(field.action)));
        m_button->setIconSize(QSize(qRound(px(14)), qRound(px(14))));
        m_button->setMinimumWidth(qRound(px(44)));
        const Action action = field.action;
        QObject::connect(m_button, &QPushButton::clicked, m_button, [&ctx, action] {
            if (ctx.runAction)
                ctx.runAction(action);
        });
    }

    QWidget *widget() const override { return m_button; }
    void refresh() override {}

private:
    static QStyle::StandardPixmap iconFor(Action a)
    {
        switch (a) {
        case Action::SecondEncoderReset: return QStyle::SP_BrowserReload;
        case Action::SetZeroUsb:
        case Action::SetZeroAspep: return QStyle::SP_MediaSkipBackward;
        case Action::PhaseOrderIdentification: return QStyle::SP_FileDialogContentsView;
        default: return QStyle::SP_DialogApplyButton;
        }
    }

    QPushButton *m_button;
};

} // namespace

std::unique_ptr<FieldBinding> makeFieldBinding(const Field &field, TabContext &context, QWidget *parent)
{
    switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::ReadOnlyText:
        return std::make_unique<TextBinding>(field, context, parent);
    case FieldKind::Dropdown:
        return std::make_unique<DropdownBinding>(field, context, parent);
    case FieldKind::Switch:
        return std::make_unique<SwitchBinding>(field, context, parent);
    case FieldKind::Stepper:
        return std::make_unique<StepperBinding>(field, context, parent);
    case FieldKind::Status:
    case FieldKind::Display:
        return std::make_unique<LabelBinding>(field, context, parent);
    case FieldKind::Button:
        return std::make_unique<ButtonBinding>(field, context, parent);
    case FieldKind::SerialPort:
        return makeSerialPortBinding(context, parent);
    case FieldKind::BridgeAddress:
        return makeBridgeAddressBinding(context, parent);
    }
    return nullptr;
}

} // namespace rv
