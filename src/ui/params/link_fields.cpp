// The two rows that choose where a serial/bridge link goes: the serial port and the network
// bridge's address. Both record the choice; the link supervision follows it on its next pass.
// Moving a connected motor's link is asked first, and a new bridge address says when it applies.
#include "ui/params/field_bindings.h"

#include "common/preferences.h"
#include "motor/motor.h"
#include "paramrows/serial_ports.h"
#include "paramrows/value_format.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"
#include "ui/params/confirm_dialog.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/toast_sink.h"
#include "ui/shell/wheel_focus.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace rv {

namespace {

// While a firmware update runs, the port or bridge it writes through must stay as it is: a new
// choice would make the link reconnect elsewhere half-way through the image.
bool linkLocked(const TabContext &ctx)
{
    return ctx.motor.updatingFirmware();
}

class SerialPortBinding final : public FieldBinding
{
public:
    SerialPortBinding(TabContext &ctx, QWidget *parent) : m_ctx(ctx), m_box(new QComboBox(parent))
    {
        m_box->setObjectName(QStringLiteral("serialPort"));
        wheelOnlyWhenFocused(m_box);
        m_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_box->setMinimumContentsLength(8);
        m_box->setMinimumWidth(qRound(px(60)));
        QObject::connect(m_box, &QComboBox::activated, m_box, [this](int index) { onChosen(index); });
    }

    QWidget *widget() const override { return m_box; }

    void refresh() override
    {
        m_box->setEnabled(!linkLocked(m_ctx));
        // The list the user is looking at, or the choice being asked about, stays as it is.
        if ((m_box->view() && m_box->view()->isVisible()) || m_question)
            return;
        // Listed afresh, so a port plugged in while the page is open shows up; but at most once a
        // second, since the page may refresh ten times a second while the motor runs. The
        // transport's list also holds a selected pseudo-terminal, which the library never lists.
        if (!m_listed.isValid() || m_listed.hasExpired(1000)) {
            m_ports = paramrows::uniquePorts(m_ctx.motor.mcp().serialTransport().listPorts());
            m_listed.start();
        }
        const QStringList entries = paramrows::portEntries(m_ports, SerialTransport::kNoDevice);
        QStringList shown;
        for (int i = 0; i < m_box->count(); ++i)
            shown << m_box->itemData(i).toString();
        if (shown != entries) {
            m_box->clear();
            for (const QString &entry : entries)
                m_box->addItem(entry == SerialTransport::kNoDevice ? bridgeOnlyText() : entry, entry);
        }
        m_box->setCurrentIndex(static_cast<int>(entries.indexOf(inUse())));
    }

private:
    QString bridgeOnlyText() const { return m_ctx.ui.toLocal(QStringLiteral("仅网桥")); }

    // Where the link runs now (or goes on its next pass): a port name or the bridge-only entry.
    QString inUse() const
    {
        const MotorControlProtocol &engine = m_ctx.motor.mcp();
        std::optional<QString> open;
        if (engine.serialConnected())
            open = m_ctx.motor.mcp().serialTransport().portName();
        return paramrows::shownEntry(m_ports, m_ctx.prefs.getString(SerialTransport::kSelectedDeviceKey), open,
                                     SerialTransport::kNoDevice);
    }

    void onChosen(int index)
    {
        if (linkLocked(m_ctx) || m_question)
            return;
        const QString chosen = m_box->itemData(index).toString();
        if (!paramrows::choiceNeedsConfirmation(m_ctx.motor.isConnected(), inUse(), chosen)) {
            store(chosen);
            return;
        }
        // A connected motor's link would move on the next pass: ask first, and say what happens
        // to a motor that is running (nothing stops it).
        const QString target = chosen == SerialTransport::kNoDevice
                                   ? bridgeOnlyText() + QStringLiteral(" (")
                                         + m_ctx.prefs.getString(SocketTransport::kBridgeAddressKey)
                                               .value_or(SocketTransport::kDefaultBridgeAddress)
                                         + QLatin1Char(')')
                                   : chosen;
        auto *question = new ConfirmDialog(
            m_ctx.ui.toLocal(QStringLiteral("切换电机连接？")),
            m_ctx.ui.toLocal(QStringLiteral("电机连接将改为 %1。当前连接会断开，正在运行的电机会继续运行。是否切换？")).arg(target),
            m_ctx.ui.toLocal(QStringLiteral("切换")), m_ctx.ui.toLocal(QStringLiteral("取消")), std::nullopt, m_box);
        question->setObjectName(QStringLiteral("linkSwitchQuestion"));
        QObject::connect(question->acceptButton(), &QPushButton::clicked, m_box, [this, question, chosen] {
            question->accept();
            store(chosen);
        });
        // Cancelled or not, the selector shows the port in use again once the question is gone.
        QObject::connect(question, &QDialog::finished, m_box, [this] {
            m_question = nullptr;
            refresh();
        });
        m_question = question;
        question->open();
    }

    void store(const QString &chosen)
    {
        m_ctx.prefs.setString(SerialTransport::kSelectedDeviceKey, chosen);
        m_listed.invalidate();
        if (m_ctx.requestRefresh)
            m_ctx.requestRefresh();
    }

    TabContext &m_ctx;
    QComboBox *m_box;
    QStringList m_ports;
    QElapsedTimer m_listed;
    QPointer<ConfirmDialog> m_question;
};

class BridgeAddressBinding final : public FieldBinding
{
public:
    BridgeAddressBinding(TabContext &ctx, QWidget *parent) : m_ctx(ctx), m_edit(new QLineEdit(parent))
    {
        m_edit->setObjectName(QStringLiteral("bridgeAddress"));
        m_edit->setMinimumWidth(60);
        m_edit->setPlaceholderText(SocketTransport::kDefaultBridgeAddress);
        QObject::connect(m_edit, &QLineEdit::textEdited, m_edit, [this](const QString &text) {
            markValidity(paramrows::isUnicastIpv4(text));
        });
        // Stored when the user finishes (Return or leaving the field), not at each keystroke:
        // "192.168.1.5" on the way to "192.168.1.50" is another host, and the link may reconnect
        // to whatever is stored at any moment.
        QObject::connect(m_edit, &QLineEdit::editingFinished, m_edit, [this] {
            const QString text = m_edit->text().trimmed();
            if (!linkLocked(m_ctx) && paramrows::isUnicastIpv4(text)) {
                const bool changed = m_ctx.prefs.getString(SocketTransport::kBridgeAddressKey)
                                         .value_or(SocketTransport::kDefaultBridgeAddress) != text;
                m_ctx.prefs.setString(SocketTransport::kBridgeAddressKey, text);
                markValidity(true);
                if (changed)
                    sayWhenItApplies();
            }
        });
    }

    QWidget *widget() const override { return m_edit; }

    void refresh() override
    {
        m_edit->setEnabled(!linkLocked(m_ctx));
        if (m_edit->hasFocus())
            return;
        const QString stored = m_ctx.prefs.getString(SocketTransport::kBridgeAddressKey)
                                   .value_or(SocketTransport::kDefaultBridgeAddress);
        if (m_edit->text() != stored)
            m_edit->setText(stored);
        markValidity(paramrows::isUnicastIpv4(stored));
    }

private:
    // The technician must know whether the motor now on screen is still reached the old way.
    void sayWhenItApplies()
    {
        const auto when = paramrows::bridgeAddressTakesEffect(m_ctx.motor.isConnected(), m_ctx.motor.mcp().serialConnected());
        m_ctx.toasts.infoToast(m_ctx.ui.toLocal(when == paramrows::BridgeChange::AppliesNow
                                                    ? QStringLiteral("新的网桥地址已生效")
                                                    : QStringLiteral("新的网桥地址将在下次连接时生效")));
    }

    void markValidity(bool ok)
    {
        m_edit->setStyleSheet(ok ? QString() : QStringLiteral("QLineEdit { border: 1px solid #E57373; }"));
        m_edit->setProperty("valid", ok);
    }

    TabContext &m_ctx;
    QLineEdit *m_edit;
};

} // namespace

std::unique_ptr<FieldBinding> makeSerialPortBinding(TabContext &context, QWidget *parent)
{
    return std::make_unique<SerialPortBinding>(context, parent);
}

std::unique_ptr<FieldBinding> makeBridgeAddressBinding(TabContext &context, QWidget *parent)
{
    return std::make_unique<BridgeAddressBinding>(context, parent);
}

} // namespace rv
