// The motor parameters tab and the drive tab as a user meets them, offscreen: typing stores exactly
// what was typed, a refresh never writes anything back, a focused field keeps what is being
// typed, and SYNC after edits sends exactly the edited ids to the simulated motor.
#include "motor/motor_harness.h"
#include "motor/parameter_set.h"
#include "paramrows/row_types.h"
#include "support/recording_toasts.h"
#include "support/wait.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"
#include "ui/params/confirm_dialog.h"
#include "ui/params/params_tab.h"
#include "ui/shell/toast_sink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>

using rv::Number;
using rv::test::MotorHarness;
using rv::test::waitUntil;

namespace {

// Both tabs side by side in one window, as the page hosts them.
struct Page
{
    explicit Page(MotorHarness &h)
        : motorTab(*h.motor, h.prefs, toasts, &window), driveTab(*h.motor, h.prefs, toasts, &window)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&motorTab);
        layout->addWidget(&driveTab);
        window.resize(315, 1600);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template <typename W>
    W *find(const QString &name)
    {
        W *w = window.findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit *field(const QString &name) { return find<QLineEdit>(name); }

    // Selects the field's text and types over it, key by key, as a user does, and stays in it.
    void typeOnly(const QString &name, const QString &text)
    {
        QLineEdit *e = field(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // The same, then Return: the user is done with the field.
    void type(const QString &name, const QString &text)
    {
        typeOnly(name, text);
        QTest::keyClick(field(name), Qt::Key_Return);
    }
    void refresh()
    {
        motorTab.refresh();
        driveTab.refresh();
    }

    rv::test::RecordingToasts toasts;
    QWidget window;
    rv::MotorParamsTab motorTab;
    rv::DriveTab driveTab;
};

std::string text(const Number *n)
{
    return n ? (n->isInteger() ? "int " : "real ") + n->toText().toStdString() : "absent";
}

TEST(ParamsTabs, serialModeBuildsEveryRowOfItsTables)
{
    MotorHarness h(false);
    Page page(h);
    EXPECT_EQ(page.motorTab.linkMode(), rv::paramrows::LinkMode::Aspep);
    for (int id : {17, 6, 23, 22, 1, 2, 32, 128, 129, 131, 132, 24, 18, 19})
        EXPECT_NE(page.window.findChild<QLineEdit *>(QStringLiteral("param%1").arg(id)), nullptr) << id;
    for (int id : {8, 9, 25, 26, 12, 13, 14, 15, 16})
        EXPECT_NE(page.window.findChild<QLineEdit *>(QStringLiteral("param%1").arg(id)), nullptr) << id;
    for (int id : {37, 29, 28, 34, 33})
        EXPECT_NE(page.window.findChild<QComboBox *>(QStringLiteral("param%1").arg(id)), nullptr) << id;
    for (const char *name : {"param33segments", "speedRampDurationInMs", "torqueRampDurationInMs",
                             "posRampDurationInMs", "bridgeAddress"})
        EXPECT_NE(page.window.findChild<QLineEdit *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(page.window.findChild<QComboBox *>(QStringLiteral("serialPort")), nullptr);
    // Nothing of the USB tables.
    for (int id : {332, 360, 282, 283, 385, 395, 333})
        EXPECT_EQ(page.window.findChild<QLineEdit *>(QStringLiteral("param%1").arg(id)), nullptr) << id;

    // The fields show the set in their rows' forms.
    EXPECT_EQ(page.field(QStringLiteral("param17"))->text(), QStringLiteral("6.00"));
    EXPECT_EQ(page.field(QStringLiteral("param128"))->text(), QStringLiteral("0.100"));
    EXPECT_EQ(page.field(QStringLiteral("param1"))->text(), QStringLiteral("5"));
    EXPECT_EQ(page.find<QComboBox>(QStringLiteral("param33"))->currentText(), QStringLiteral("S-Curve-3"));
    EXPECT_EQ(page.find<QLabel>(QStringLiteral("param30"))->text(), QStringLiteral("NOT Calibrated"));
}

TEST(ParamsTabs, typingStoresExactlyTheTypedValueAndARefreshWritesNothingBack)
{
    MotorHarness h(false);
    rv::Motor &m = *h.motor;
    m.parameters().insert(128, Number::real(0.1234)); // shows as 0.123
    m.parameters().insert(2, Number::integer(4500));
    Page page(h);
    const rv::ParameterSet before = m.parameters();

    page.type(QStringLiteral("param1"), QStringLiteral("7"));
    page.type(QStringLiteral("param128"), QStringLiteral("0.25"));
    page.type(QStringLiteral("param8"), QStringLiteral("7"));
    page.type(QStringLiteral("param24"), QStringLiteral("25"));
    page.type(QStringLiteral("param33segments"), QStringLiteral("12"));
    for (int i = 0; i < 5; ++i)
        page.refresh();

    EXPECT_EQ(text(m.parameters().get(1)), "int 7");
    EXPECT_EQ(text(m.parameters().get(128)), "real 0.25");
    EXPECT_EQ(text(m.parameters().get(8)), "int 7");
    EXPECT_EQ(text(m.parameters().get(10)), "int 7");
    EXPECT_EQ(text(m.parameters().get(24)), "int 10");
    EXPECT_EQ(text(m.parameters().get(33)), "int 780");
    // Nothing else moved: no field wrote its displayed (rounded) value back.
    int changed = 0;
    for (const auto &[id, value] : m.parameters())
        changed += value == *before.get(id) ? 0 : 1;
    EXPECT_EQ(changed, 6);
    EXPECT_EQ(m.parameters().keys(), before.keys());

    // A real typed into an integer row stores nothing of it, not even its integer prefix.
    page.type(QStringLiteral("param2"), QStringLiteral("5.5"));
    EXPECT_EQ(text(m.parameters().get(2)), "int 4500");
    // Ramp durations go to the preferences when the text is done.
    page.type(QStringLiteral("speedRampDurationInMs"), QStringLiteral("1500"));
    EXPECT_EQ(h.prefs.getInt(QStringLiteral("speedRampDurationInMs")), 1500);

    // A segment count of 256 or more: the warning, and the field gets the stored count back.
    page.type(QStringLiteral("param33segments"), QStringLiteral("300"));
    EXPECT_EQ(text(m.parameters().get(33)), "int 780"); // neither "3" nor "30" was stored on the way
    ASSERT_FALSE(page.toasts.toasts.empty());
    EXPECT_EQ(page.toasts.toasts.back().message, QStringLiteral("Number less than 256 expected"));
    EXPECT_EQ(page.field(QStringLiteral("param33segments"))->text(), QStringLiteral("12"));
}

TEST(ParamsTabs, aTextIsTakenOnlyWholeWhenEditingFinishesAndARefusedOneSaysWhy)
{
    MotorHarness h(false);
    rv::Motor &m = *h.motor;
    Page page(h);
    h.prefs.setInt(QStringLiteral("posRampDurationInMs"), 500);
    h.prefs.setInt(QStringLiteral("speedRampDurationInMs"), 100);
    page.refresh();

    // Key by key, nothing is stored: "300000000" on the way to "3000000000" never reaches the set.
    QLineEdit *canId = page.field(QStringLiteral("param18"));
    canId->setFocus();
    canId->selectAll();
    for (QChar c : QStringLiteral("3000000000")) {
        QTest::keyClick(canId, c.toLatin1());
        EXPECT_EQ(text(m.parameters().get(18)), "int 1") << canId->text().toStdString();
    }
    // Leaving the field with a text the wire cannot carry: the error look, the reason, the old value.
    QTest::keyClick(canId, Qt::Key_Tab);
    EXPECT_FALSE(canId->hasFocus());
    EXPECT_TRUE(canId->property("invalid").toBool());
    EXPECT_EQ(canId->toolTip(), QStringLiteral("Out of range: -2147483648 ~ 2147483647"));
    EXPECT_EQ(canId->text(), QStringLiteral("3000000000")) << "the text stays to be mended";
    page.refresh();
    EXPECT_EQ(canId->text(), QStringLiteral("3000000000")) << "a refresh keeps it too";
    EXPECT_EQ(text(m.parameters().get(18)), "int 1");

    const struct
    {
        const char *field;
        const char *typed;
        std::function<std::string()> held;
        const char *expected;
    } refused[] = {
        {"param128", "0,25", [&] { return text(m.parameters().get(128)); }, "real 0.1"},
        {"param17", "6.5", [&] { return text(m.parameters().get(17)); }, "int 6"},
        {"posRampDurationInMs", "70000000000", [&] { return std::to_string(*h.prefs.getInt(QStringLiteral("posRampDurationInMs"))); }, "500"},
        {"speedRampDurationInMs", "70000", [&] { return std::to_string(*h.prefs.getInt(QStringLiteral("speedRampDurationInMs"))); }, "100"},
    };
    for (const auto &c : refused) {
        page.type(QString::fromLatin1(c.field), QString::fromLatin1(c.typed));
        EXPECT_EQ(c.held(), c.expected) << c.field << " <- " << c.typed;
        EXPECT_TRUE(page.field(QString::fromLatin1(c.field))->property("invalid").toBool()) << c.field;
        EXPECT_FALSE(page.field(QString::fromLatin1(c.field))->toolTip().isEmpty()) << c.field;
    }

    // Mended: stored at Return, and the error look goes.
    page.type(QStringLiteral("param18"), QStringLiteral("12"));
    EXPECT_EQ(text(m.parameters().get(18)), "int 12");
    EXPECT_FALSE(canId->property("invalid").toBool());
    EXPECT_TRUE(canId->toolTip().isEmpty());
}

TEST(ParamsTabs, aRefreshLeavesTheFocusedFieldAloneUntilAReadChangesItsValue)
{
    MotorHarness h(false);
    rv::Motor &m = *h.motor;
    Page page(h);
    QLineEdit *gear = page.field(QStringLiteral("param17"));
    page.typeOnly(QStringLiteral("param17"), QStringLiteral("0."));
    ASSERT_TRUE(gear->hasFocus());
    page.refresh();
    EXPECT_EQ(gear->text(), QStringLiteral("0."));
    EXPECT_EQ(text(m.parameters().get(17)), "int 6") << "nothing is stored while typing";

    // Half-typed text that is no number yet stays too.
    QTest::keyClick(gear, Qt::Key_Backspace);
    QTest::keyClick(gear, Qt::Key_Backspace);
    QTest::keyClicks(gear, QStringLiteral("-"));
    page.refresh();
    EXPECT_EQ(gear->text(), QStringLiteral("-"));

    // A read that brings another value shows it, focus or not.
    m.parameters().insert(17, Number::integer(7));
    page.refresh();
    EXPECT_EQ(gear->text(), QStringLiteral("7.00"));

    // Leaving the field shows the stored value in the row's form.
    page.typeOnly(QStringLiteral("param17"), QStringLiteral("8"));
    page.field(QStringLiteral("param1"))->setFocus();
    EXPECT_EQ(gear->text(), QStringLiteral("8.00"));
    EXPECT_EQ(text(m.parameters().get(17)), "int 8");
}

TEST(ParamsTabs, dropdownsAndSwitchesStoreOnlyWhenChosen)
{
    MotorHarness h(false);
    rv::Motor &m = *h.motor;
    Page page(h);
    QComboBox *algorithm = page.find<QComboBox>(QStringLiteral("param33"));
    const rv::ParameterSet before = m.parameters();
    page.refresh();
    EXPECT_EQ(m.parameters(), before);

    // Choosing the item already shown stores it too (activated, not a change of index).
    const int index = algorithm->findText(QStringLiteral("trapezoidal-2"));
    algorithm->setCurrentIndex(index);
    EXPECT_EQ(m.parameters(), before) << "a programmatic change is no edit";
    emit algorithm->activated(index);
    EXPECT_EQ(text(m.parameters().get(33)), "int 66048");
}

// Lists one port that never opens: the selector has a port to offer while the motor answers over
// the bridge.
class OnePortDriver final : public rv::SerialPortDriver
{
public:
    QStringList listPorts() override { return {QStringLiteral("/dev/ttyRV0")}; }
    std::unique_ptr<rv::SerialPort> create(const QString &) override { return nullptr; }
};

rv::ConfirmDialog *linkQuestion()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<rv::ConfirmDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

TEST(ParamsTabs, theLinkMovesOnlyWhenTheTechnicianConfirmsAndTheSelectorShowsWhereItRuns)
{
    MotorHarness h(false, {}, std::make_unique<OnePortDriver>());
    rv::test::SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    Page page(h);
    page.refresh();
    const QString key = rv::SerialTransport::kSelectedDeviceKey;
    const auto storedPort = [&] { return h.prefs.getString(key).value_or(QString()); };
    QComboBox *ports = page.find<QComboBox>(QStringLiteral("serialPort"));
    // The bridge carries the motor: the selector says so, and offers the port beside it.
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->itemText(0), QStringLiteral("Bridge only"));
    EXPECT_EQ(ports->itemText(1), QStringLiteral("/dev/ttyRV0"));
    EXPECT_EQ(ports->currentIndex(), 0);

    // Choosing the port asks first, and says the running motor keeps running; cancelled,
    // nothing is stored and the selector shows the bridge again.
    ports->setCurrentIndex(1);
    emit ports->activated(1);
    rv::ConfirmDialog *question = linkQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Switch the motor link?"));
    EXPECT_TRUE(question->content().contains(QStringLiteral("/dev/ttyRV0")));
    EXPECT_TRUE(question->content().contains(QStringLiteral("a running motor keeps running")));
    EXPECT_EQ(storedPort(), rv::SerialTransport::kNoDevice);
    question->rejectButton()->click();
    EXPECT_TRUE(waitUntil([&] { return linkQuestion() == nullptr; }));
    EXPECT_EQ(storedPort(), rv::SerialTransport::kNoDevice);
    EXPECT_EQ(ports->currentIndex(), 0);
    EXPECT_TRUE(h.motor->isConnected());

    // Confirmed: the choice is stored and the selector shows the port the link goes to now.
    ports->setCurrentIndex(1);
    emit ports->activated(1);
    question = linkQuestion();
    ASSERT_NE(question, nullptr);
    question->acceptButton()->click();
    EXPECT_EQ(storedPort(), QStringLiteral("/dev/ttyRV0"));
    EXPECT_TRUE(waitUntil([&] { return linkQuestion() == nullptr; }));
    EXPECT_EQ(ports->currentIndex(), 1);

    // A new bridge address while a motor answers says it applies at the next connection.
    page.toasts.toasts.clear();
    QLineEdit *bridge = page.field(QStringLiteral("bridgeAddress"));
    bridge->setFocus();
    bridge->selectAll();
    QTest::keyClicks(bridge, QStringLiteral("127.0.0.99"));
    QTest::keyClick(bridge, Qt::Key_Return);
    EXPECT_EQ(h.prefs.getString(rv::SocketTransport::kBridgeAddressKey), QStringLiteral("127.0.0.99"));
    EXPECT_TRUE(page.toasts.has(rv::ToastKind::Info, QStringLiteral("The new bridge address applies at the next connection")));
}

TEST(ParamsTabs, syncSendsExactlyTheEditedIds)
{
    rv::test::DebugLogLevel level(rv::LogLevel::Debug);
    MotorHarness h(false);
    rv::test::SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    rv::Motor &m = *h.motor;
    Page page(h);
    page.refresh();

    page.type(QStringLiteral("param1"), QStringLiteral("7"));
    page.type(QStringLiteral("param13"), QStringLiteral("650"));
    QComboBox *algorithm = page.find<QComboBox>(QStringLiteral("param33"));
    emit algorithm->activated(algorithm->findText(QStringLiteral("trapezoidal-2")));
    // The runtime polling goes on and the page refreshes meanwhile.
    ASSERT_TRUE(h.settle());
    page.refresh();

    const rv::ParameterSet changes = rv::changeSet(m.parameters(), m.retrievedParameters(), false);
    EXPECT_EQ(changes.keys(), (std::vector<int>{1, 13, 33}));
    // What SYNC will send is marked, and nothing else.
    const auto unsynced = [&] {
        QStringList out;
        for (QWidget *w : page.window.findChildren<QWidget *>())
            if (w->property("unsynced").toBool())
                out << w->objectName();
        out.sort();
        return out;
    };
    EXPECT_EQ(unsynced(), (QStringList{QStringLiteral("param1"), QStringLiteral("param13"), QStringLiteral("param33"),
                                       QStringLiteral("param33segments")}));

    const int reads = h.count(QStringLiteral("parameters"));
    m.updateParametesInPrefs();
    m.updateParameters();
    ASSERT_TRUE(waitUntil([&] { return rv::test::logContains(QStringLiteral("updateParameters()=0")); }));
    EXPECT_TRUE(rv::test::logContains(QStringLiteral("cmdUserSetConfigs(configItems: {1: 7, 13: 650, 33: 66048})")));
    ASSERT_TRUE(waitUntil([&] { return h.count(QStringLiteral("parameters")) > reads && m.ready(); }));
    page.refresh();
    EXPECT_EQ(text(m.retrievedParameters().get(13)), "int 650");
    EXPECT_EQ(page.field(QStringLiteral("param13"))->text(), QStringLiteral("650"));
    EXPECT_TRUE(rv::changeSet(m.parameters(), m.retrievedParameters(), false).empty());
    EXPECT_TRUE(unsynced().isEmpty()) << unsynced().join(QLatin1Char(' ')).toStdString();
}

} // namespace
