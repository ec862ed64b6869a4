/*
 * Builds the gauges' numeric entry dialogs and the number parser they share. GaugeValueDialog
 * takes one number: submit runs parseGaugeValue on the field and either passes the value to its
 * callback and accepts, or shows an error, outlines the field and stays open. MitDialog keeps its
 * own copy of five values; every edit that parses updates that copy and calls onEdit, and Enter or
 * OK calls onSubmit with the copy. Both dialogs delete themselves when closed and share okCancel
 * and markInvalid. setLinkHasMit, called after construction, turns MitDialog read-only.
 */
#include "ui/instruments/gauge_dialogs.h"

#include "common/number.h"
#include "logging/debuglogger.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace rv {

namespace {

// OK and Cancel under a dialog's fields. Neither is a default button: Enter belongs to the
// field that has the focus, which submits by itself.
QDialogButtonBox *okCancel(const UiContext &ui, QDialog *dialog, const std::function<void()> &onOk)
{
    // The box is parented to the dialog, so Qt deletes it with the dialog.
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(ui.toLocal(QStringLiteral("确定")), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(ui.toLocal(QStringLiteral("取消")), QDialogButtonBox::RejectRole);
    for (QPushButton *b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // OK is wired straight to the callback rather than to accept, so the callback decides whether
    // the dialog closes; a bad value keeps it open.
    QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

void markInvalid(QLineEdit *field, bool invalid)
{
    // An empty style sheet removes the red outline, and it also replaces any other style sheet set
    // on the field.
    field->setStyleSheet(invalid ? QStringLiteral("QLineEdit { border: 1px solid #EF5350; }") : QString());
}

} // namespace

std::optional<double> parseGaugeValue(const QString &text)
{
    bool ok = false;
    // trimmed drops surrounding blanks, so " 12.5 " gives 12.5, while "1,5" or "12a" fail.
    const double value = text.trimmed().toDouble(&ok);
    // isfinite also rejects any infinite or NaN result the conversion returns, so neither can
    // reach a callback.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

GaugeValueDialog::GaugeValueDialog(const UiContext &ui, const QString &titleKey, std::function<void(double)> onValue,
                                   QWidget *parent)
    : QDialog(parent), m_ui(ui), m_onValue(std::move(onValue)), m_field(new QLineEdit(this)), m_error(new QLabel(this))
{
    // The dialog frees itself when accepted or rejected; callers must not use the pointer after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui.toLocal(titleKey));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    layout->addWidget(title);
    m_field->setMinimumWidth(220);
    layout->addWidget(m_field);
    m_error->setStyleSheet(QStringLiteral("color: #EF5350;"));
    m_error->hide();
    layout->addWidget(m_error);
    layout->addWidget(okCancel(ui, this, [this] { submit(); }));
    // Typing clears the error state, so the outline and message refer only to the last submitted
    // text.
    connect(m_field, &QLineEdit::returnPressed, this, &GaugeValueDialog::submit);
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        markInvalid(m_field, false);
        m_error->hide();
    });
    m_field->setFocus();
}

void GaugeValueDialog::submit()
{
    const std::optional<double> value = parseGaugeValue(m_field->text());
    if (!value) {
        // On failure the raw text and dialog title are logged, and select-all makes the next
        // keystroke replace the bad text.
        const QString message = m_ui.toLocal(QStringLiteral("字符串格式不正确!"));
        DebugLogger::w(message + QStringLiteral(" ") + windowTitle() + QStringLiteral(": \"") + m_field->text()
                       + QStringLiteral("\""));
        m_error->setText(message);
        m_error->show();
        markInvalid(m_field, true);
        m_field->selectAll();
        m_field->setFocus();
        return;
    }
    // The callback is optional; the dialog closes either way, and accept comes after the callback,
    // so the dialog still exists while the callback runs.
    if (m_onValue)
        m_onValue(*value);
    accept();
}

MitDialog::MitDialog(const UiContext &ui, const MitValues &values, std::function<void(const MitValues &)> onEdit,
                     std::function<void(const MitValues &)> onSubmit, QWidget *parent)
    : QDialog(parent), m_values(values), m_onEdit(std::move(onEdit)), m_onSubmit(std::move(onSubmit))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui.toLocal(QStringLiteral("MIT参数")));
    auto *layout = new QVBoxLayout(this);
    // Hidden until setLinkHasMit(false) shows it.
    m_noMitNote = new QLabel(ui.toLocal(QStringLiteral("串口或网络桥接没有MIT设定值：这些参数不会发送到电机。")), this);
    m_noMitNote->setObjectName(QStringLiteral("noMitNote"));
    m_noMitNote->setWordWrap(true);
    m_noMitNote->setStyleSheet(QStringLiteral("color: #FFB74D;"));
    m_noMitNote->hide();
    layout->addWidget(m_noMitNote);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    // "KP" and "KD" are the same in both languages and have no table entry.
    const std::array<QString, FieldCount> labels{
        ui.toLocal(QStringLiteral("目标位置（度）")), ui.toLocal(QStringLiteral("速度前馈（RPM）")),
        ui.toLocal(QStringLiteral("力矩前馈（N.m）")), QStringLiteral("KP"), QStringLiteral("KD")};
    // The first three fields start with two decimals, so a reference of 90 shows as "90.00".
    const std::array<QString, FieldCount> texts{
        QString::number(values.reference, 'f', 2), QString::number(values.speedFF, 'f', 2),
        QString::number(values.torqueFF, 'f', 2), realToText(values.kp), realToText(values.kd)};
    for (int i = 0; i < FieldCount; ++i) {
        // Each field gets its text before textChanged is connected, so filling it in calls neither
        // edited nor onEdit.
        auto *field = new QLineEdit(texts[i], this);
        field->setMinimumWidth(160);
        m_fields[i] = field;
        form->addRow(labels[i], field);
        // Loop index, Field value, label and text share one order, which must match the enum.
        const auto which = static_cast<Field>(i);
        connect(field, &QLineEdit::textChanged, this, [this, which](const QString &t) { edited(which, t); });
        connect(field, &QLineEdit::returnPressed, this, &MitDialog::submit);
    }
    // OK is found by its role so setLinkHasMit can enable or disable it later.
    QDialogButtonBox *buttons = okCancel(ui, this, [this] { submit(); });
    for (QAbstractButton *b : buttons->buttons())
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            m_ok = qobject_cast<QPushButton *>(b);
    layout->addWidget(buttons);
    m_fields[Reference]->setFocus();
}

void MitDialog::setLinkHasMit(bool hasMit)
{
    m_linkHasMit = hasMit;
    m_noMitNote->setVisible(!hasMit);
    // Read-only rather than disabled, so the values stay readable and selectable.
    for (QLineEdit *field : m_fields)
        field->setReadOnly(!hasMit);
    if (m_ok)
        m_ok->setEnabled(hasMit);
}

void MitDialog::edited(Field which, const QString &text)
{
    const std::optional<double> value = parseGaugeValue(text);
    // If the text does not parse, the stored value keeps its last good number: if "12" becomes
    // "12a", reference stays 12 and the field is outlined until the text parses again.
    markInvalid(m_fields[which], !value);
    if (!value)
        return;
    // Indexed by Field, so this order must match the enum.
    double *targets[FieldCount] = {&m_values.reference, &m_values.speedFF, &m_values.torqueFF, &m_values.kp,
                                 &m_values.kd};
    *targets[which] = *value;
    if (m_onEdit)
        m_onEdit(m_values);
}

void MitDialog::submit()
{
    // Enter in a read-only field lands here too: nothing to send on this link.
    if (!m_linkHasMit) {
        reject();
        return;
    }
    // Sends the stored copy, which holds the last text of each field that parsed, not necessarily
    // what is shown now.
    if (m_onSubmit)
        m_onSubmit(m_values);
    accept();
}

} // namespace rv
