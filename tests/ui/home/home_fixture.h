#pragma once

// The real home page in a window of its own, offscreen, with recorders for toasts and the share
// sheet. Its Motor never meets a board unless the test starts one: the socket transport gets a
// loopback port of its own instead of 4001, which other test programs use.
#include "support/recording_toasts.h"
#include "support/wait.h"

#include "common/platform_services.h"
#include "common/preferences.h"
#include "live/home_state.h"
#include "motor/motor.h"
#include "motor/motor_ui.h"
#include "protocol/motor_control_protocol.h"
#include "transport/socket_transport.h"
#include "ui/home/home_page.h"
#include "ui/shell/size_fit.h"
#include "ui/shell/toast_sink.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace rv::test {

struct HomeWindow
{
    QTemporaryDir dir;
    RecordingToasts toasts;
    RecordingPlatformServices platform;
    RecordingMotorUi motorUi;
    QWidget window;
    MyHomepage *page = nullptr;

    // `seed` writes preferences before the page's state opens them.
    explicit HomeWindow(bool chinese = false, const std::function<void(Preferences &)> &seed = {},
                        QSize size = QSize(540, 868))
    {
        SizeFit::initialize(QSizeF(540, 900), 1.0);
        platform.documents = dir.filePath(QStringLiteral("documents"));
        {
            Preferences prefs(prefsPath());
            // An address no board listens on: the page must never meet another test's board.
            prefs.setString(SocketTransport::kBridgeAddressKey, QStringLiteral("127.0.0.93"));
            if (seed)
                seed(prefs);
        }
        page = new MyHomepage(HomePageEnvironment{DwLocalizations(chinese), toasts, platform, &motorUi, prefsPath(), nullptr});
        // Before the socket's first bind, which is queued: a port of its own, not 4001.
        page->state().motor().mcp().socketTransport().setLocalEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
        page->state().motor().mcp().socketTransport().setBridgePort(unusedPort());
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window.resize(size);
        window.show();
    }

    ~HomeWindow() { delete page; }

    QString prefsPath() const { return dir.filePath(QStringLiteral("prefs.ini")); }

    static quint16 unusedPort()
    {
        QUdpSocket probe;
        probe.bind(QHostAddress(QStringLiteral("127.0.0.93")), 0);
        return probe.localPort();
    }
};

} // namespace rv::test
