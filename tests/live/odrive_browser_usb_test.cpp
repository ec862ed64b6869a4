// The endpoint browser at work on the emulated ODrive-protocol device (found on LD_LIBRARY_PATH
// like any libusb): its lists from the device's tree, reads on choice, writes read back, and the
// writes that must say they failed.
#include "support/wait.h"
#include "usb/usb_test_support.h"

#include "live/odrive_browser_session.h"
#include "transport/endpoint_access.h"
#include "transport/usb_transport.h"
#include "transport/usb_worker.h"

#include <QFile>

#include <memory>

using namespace rv;
using rv::test::waitUntil;

namespace {

QStringList pathOf(const char *dotted)
{
    return QString::fromLatin1(dotted).split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

class OdriveBrowserUsbTest : public rv::test::UsbSimFixture
{
protected:
    // Brings the USB thread up on the board; the browser then loads its entries.
    void start()
    {
        worker = std::make_unique<UsbWorker>(std::make_unique<UsbTransport>(DwLocalizations(false)));
        bool connected = false;
        worker->runAndWait([&](UsbTransport &t) { connected = t.connect(); });
        ASSERT_TRUE(connected);
        session = std::make_unique<OdriveBrowserSession>(*worker, DwLocalizations(false), path, value);
        QObject::connect(session.get(), &OdriveBrowserSession::toast,
                         [this](bool success, const QString &text) { toasts << (success ? QStringLiteral("ok: ") : QStringLiteral("failed: ")) + text; });
        session->load();
        ASSERT_TRUE(waitUntil([&] { return session->loaded(); }));
    }

    // Chooses the names of `dotted` one list after the other, as a user walks down, and waits for
    // the read the last choice makes.
    void walk(const char *dotted)
    {
        const QStringList names = pathOf(dotted);
        for (qsizetype level = 0; level < names.size(); ++level) {
            const auto lists = session->model().lists();
            ASSERT_LT(level, static_cast<qsizetype>(lists.size())) << dotted;
            const auto &items = lists[static_cast<std::size_t>(level)].items;
            int at = -1;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].name == names.at(level))
                    at = static_cast<int>(i);
            ASSERT_GE(at, 0) << names.at(level).toStdString();
            session->choose(static_cast<int>(level), at);
        }
        ASSERT_EQ(path, names);
        ASSERT_TRUE(waitUntil([&] { return !session->model().readPending(); }));
    }

    // Enter with `text`; waits for the write's toast.
    QString submit(const char *text)
    {
        const qsizetype before = toasts.size();
        session->submit(QString::fromLatin1(text));
        if (!waitUntil([&] { return toasts.size() > before; }))
            return QStringLiteral("no toast");
        return toasts.last();
    }

    // What the device holds, read on the USB thread.
    QString onDevice(const char *dotted)
    {
        QString text = QStringLiteral("pending");
        worker->post([&text, p = pathOf(dotted)](UsbTransport &t) {
            const auto value = readEndpoint(t, p);
            const QString got = value ? value.value().toText() : QStringLiteral("failed: ") + value.error();
            return UsbWorker::Completion([&text, got] { text = got; });
        });
        waitUntil([&] { return text != QLatin1String("pending"); });
        return text;
    }

    QStringList path;
    std::optional<Number> value = Number::integer(0);
    QStringList toasts;
    std::unique_ptr<UsbWorker> worker;
    std::unique_ptr<OdriveBrowserSession> session;
};

TEST_F(OdriveBrowserUsbTest, walkingDownReadsTheEndpointAndEnterWritesWhatIsReadBack)
{
    start();
    const auto first = session->model().lists();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].items.at(static_cast<std::size_t>(first[0].shown)).name, QStringLiteral("error"));

    walk("axis0.controller.config.vel_limit");
    ASSERT_TRUE(value);
    EXPECT_EQ(session->model().valueText(), onDevice("axis0.controller.config.vel_limit"));
    EXPECT_EQ(submit("12.5"), QStringLiteral("ok: Update Success"));
    EXPECT_EQ(session->model().valueText(), QStringLiteral("12.5"));
    EXPECT_EQ(onDevice("axis0.controller.config.vel_limit"), QStringLiteral("12.5"));

    // An integer endpoint takes the number truncated, and shows what it took.
    walk("axis0.config.can.node_id");
    EXPECT_EQ(submit("12.5"), QStringLiteral("ok: Update Success"));
    EXPECT_EQ(session->model().valueText(), QStringLiteral("12"));
    EXPECT_EQ(onDevice("axis0.config.can.node_id"), QStringLiteral("12"));

    // A read the device cannot give whole leaves the field empty.
    walk("serial_number");
    EXPECT_FALSE(value);
    session->submit(QStringLiteral("abc"));
    EXPECT_EQ(worker->pendingJobs(), 0u) << "text that is no number sends nothing";
}

TEST_F(OdriveBrowserUsbTest, writesThatCannotTakeEffectSayUpdateFailed)
{
    start();
    struct Case
    {
        const char *path; // as the home page kept it
        const char *text;
        const char *toast;
    };
    const Case cases[] = {
        {"vbus_voltage", "30", "failed: Update Failed: read-only"},
        {"serial_number", "1", "failed: Update Failed: not a writable value (uint64)"},
        {"axis0", "1", "failed: Update Failed: not a writable value (object)"},
        {"", "1", "failed: Update Failed: not a writable value (object)"},
        // A name of an earlier device that this one does not have.
        {"axis0.controller.config.vanished", "1", "failed: Update Failed: no such endpoint"},
        {"axis0.controller.config.input_mode", "256", "failed: Update Failed: out of range for uint8 (0..255)"},
        {"axis0.controller.config.input_mode", "-1", "failed: Update Failed: out of range for uint8 (0..255)"},
        {"axis0.controller.config.vel_limit", "inf", "failed: Update Failed: not a finite number"},
    };
    const QString inputMode = onDevice("axis0.controller.config.input_mode");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        path = pathOf(c.path);
        EXPECT_EQ(submit(c.text), QString::fromLatin1(c.toast));
    }
    EXPECT_EQ(onDevice("axis0.controller.config.input_mode"), inputMode);

    // A write that never reached the device.
    walk("axis0.controller.config.vel_limit");
    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
    EXPECT_EQ(submit("3"), QStringLiteral("failed: Update Failed: USB write failed"));
}

TEST_F(OdriveBrowserUsbTest, aDescriptionOfOneEntryShowsNoValueAndNothingCrashes)
{
    const QString file = tempPath(QStringLiteral("one.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"([{"name":"","id":0,"type":"json","access":"r"}])");
    out.close();
    rv::test::useSimDescription(file);
    start();
    const auto lists = session->model().lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].shown, -1);
    EXPECT_FALSE(lists[0].items.at(0).selectable);
    session->choose(0, 0);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(submit("1"), QStringLiteral("failed: Update Failed: not a writable value (object)"));
}

} // namespace
