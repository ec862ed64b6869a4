// The two rows that choose where a serial/bridge link goes: the serial port and the network
// bridge's address. Both only record the choice; the transports read it when they next connect.
#include "ui/params/field_bindings.h"

#include "common/preferences.h"
#include "motor/motor.h"
#include "paramrows/serial_ports.h"
#include "paramrows/value_format.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/wheel_focus.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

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
        QObject::connect(m_box, &QComboBox::activated, m_box, [this](int index) {
            if (linkLocked(m_ctx))
                return;
            m_ctx.prefs.setString(SerialTransport::kSelectedDeviceKey, m_box->itemText(index));
            m_listed.invalidate();
            if (m_ctx.requestRefresh)
                m_ctx.requestRefresh();
        });
    }

    QWidget *widget() const override { return m_box; }

    void refresh() override
    {
        m_box->setEnabled(!linkLocked(m_ctx));
        if (m_box->view() && m_box->view()->isVisible())
            return;
        // Listed afresh, so a port plugged in while the page is open shows up; but at most once a
        // second, since the page may refresh ten times a second while the motor runs. The
        // transport's list also holds a selected pseudo-terminal, which the library never lists.
        if (!m_listed.isValid() || m_listed.hasExpired(1000)) {
            m_ports = paramrows::uniquePorts(m_ctx.motor.mcp().serialTransport().listPorts());
            m_listed.start();
        }
        const QStringList &ports = m_ports;
        const auto current =
            paramrows::currentPort(ports, m_ctx.prefs.getString(SerialTransport::kSelectedDeviceKey));
        QStringList shown;
        for (int i = 0; i < m_box->count(); ++i)
            shown << m_box->itemText(i);
        if (shown != ports) {
            m_box->clear();
            m_box->addItems(ports);
        }
        m_box->setCurrentIndex(current ? static_cast<int>(ports.indexOf(*current)) : -1);
    }

private:
    TabContext &m_ctx;
    QComboBox *m_box;
    QStringList m_ports;
    QElapsedTimer m_listed;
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
                m_ctx.prefs.setString(SocketTransport::kBridgeAddressKey, text);
                markValidity(true);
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
