// The compare view offscreen, on a real Motor over the bridge against the simulator: what it
// shows, what "Apply selected" and "Undo" put on the wire, and the read-back it shows after.
#include "motor/motor_harness.h"
#include "support/log_capture.h"
#include "support/recording_toasts.h"

#include "motor/parameter_file.h"
#include "motor/parameter_set.h"
#include "motor/parameter_snapshots.h"
#include "ui/compare/compare_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace rv;
using rv::test::LogCapture;
using rv::test::MotorHarness;
using rv::test::TracedSim;
using rv::test::waitUntil;

namespace {

struct ViewBench
{
    explicit ViewBench(bool chinese) : harness(chinese), ui(chinese)
    {
        host.resize(540, 900);
        host.show();
    }

    bool connect()
    {
        return sim.start(harness.simArguments()) && harness.waitPolling() && harness.settle();
    }

    // A parameters file holding the motor's read with `changes` over it.
    QString writeReference(const ParameterSet &changes)
    {
        ParameterSet set = harness.motor->retrievedParameters();
        for (const auto &[id, value] : changes)
            set.insert(id, value);
        const QString path = harness.dir.filePath(QStringLiteral("reference.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(exportText(set).toUtf8());
        return path;
    }

    CompareView *open()
    {
        view = new CompareView(*harness.motor, harness.platform, toasts, ui, &host);
        view->show();
        return view;
    }

    MotorHarness harness;
    UiContext ui;
    test::RecordingToasts toasts;
    TracedSim sim;
    QWidget host;
    CompareView *view = nullptr;
};

QTableWidgetItem *nameCell(CompareView *view, int id)
{
    const int row = view->tableRowOf(id);
    return row < 0 ? nullptr : view->table()->item(row, CompareView::NameColumn);
}

QString cellText(CompareView *view, int id, int column)
{
    const int row = view->tableRowOf(id);
    return row < 0 ? QString() : view->table()->item(row, column)->text();
}

// The change sets the Motor sent, as its debug log names them.
QStringList changeSets(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.matching(QStringLiteral("cmdUserSetConfigs(configItems: ")))
        out << line.mid(line.indexOf(QLatin1Char('{')));
    return out;
}

} // namespace

TEST(CompareView, appliesExactlyTheTickedValuesShowsTheReadBackAndUndoesExactlyThem)
{
    ViewBench bench(false);
    ASSERT_TRUE(bench.connect());
    MotorHarness &h = bench.harness;
    ASSERT_EQ(*h.motor->retrievedParameters().get(1), Number::integer(5));
    // The reference: three values the motor no longer holds, one the link cannot carry and one
    // of this motor's own (the zero position).
    ParameterSet changes;
    changes.insert(1, Number::integer(7));
    changes.insert(12, Number::integer(1500));
    changes.insert(131, Number::real(0.25));
    changes.insert(2, Number::integer(3000000000LL));
    changes.insert(20, Number::integer(4321));
    const QString path = bench.writeReference(changes);
    ASSERT_FALSE(path.isEmpty());

    LogCapture log(LogLevel::Debug);
    CompareView *view = bench.open();
    ASSERT_TRUE(view->setReferencePath(path));
    EXPECT_EQ(cellText(view, 1, CompareView::MotorColumn), QStringLiteral("5"));
    EXPECT_EQ(cellText(view, 1, CompareView::ReferenceColumn), QStringLiteral("7"));
    EXPECT_EQ(cellText(view, 1, CompareView::DefaultColumn), QStringLiteral("5"));
    EXPECT_EQ(cellText(view, 1, CompareView::UnitColumn), QStringLiteral("A"));
    // Out of range: shown as written, and no check box.
    EXPECT_TRUE(cellText(view, 2, CompareView::ReferenceColumn).startsWith(QStringLiteral("3000000000")));
    EXPECT_FALSE(nameCell(view, 2)->flags() & Qt::ItemIsUserCheckable);

    // "Only differences", then "select differing": every differing row but this motor's own.
    view->onlyDifferencesBox()->click();
    EXPECT_EQ(view->table()->rowCount(), 5);
    QTest::mouseClick(view->selectDifferingButton(), Qt::LeftButton);
    EXPECT_EQ(view->model().tickedIds(), (QList<int>{1, 12, 131}));
    EXPECT_EQ(nameCell(view, 20)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(nameCell(view, 20)->flags() & Qt::ItemIsUserCheckable) << "ticked one by one only";
    EXPECT_TRUE(view->statusText().startsWith(QStringLiteral("Belongs to one motor, tick one by one: "))) << view->statusText().toStdString();
    // Two of the three, by hand.
    nameCell(view, 12)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(view->model().tickedIds(), (QList<int>{1, 131}));

    // An edit typed on the parameters page and not sent would travel with them: nothing goes.
    const Number pwm = *h.motor->parameters().get(7);
    h.motor->parameters().insert(7, Number::integer(20000));
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(view->statusText().contains(QStringLiteral("SYNC them first"))) << view->statusText().toStdString();
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(changeSets(log).isEmpty());
    h.motor->parameters().insert(7, pwm);

    const Number speedKp = *h.motor->retrievedParameters().get(12);
    const Number torqueConstant = *h.motor->retrievedParameters().get(131);
    QSignalSpy ended(view, &CompareView::writeEnded);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 20000));
    // One change set with exactly the ticked ids, and the bytes on the wire (id 1, int32 7;
    // id 131, float32 0.25).
    EXPECT_EQ(changeSets(log), QStringList{QStringLiteral("{1: 7, 131: 0.25})")});
    EXPECT_TRUE(bench.sim.received("01 07 00 00 00 83 00 00 80 3e"));
    // The view shows the read-back: the motor holds the file's values now.
    EXPECT_EQ(view->tableRowOf(1), -1) << "the same now, so filtered out";
    EXPECT_NE(view->tableRowOf(12), -1);
    view->onlyDifferencesBox()->click();
    EXPECT_EQ(cellText(view, 1, CompareView::MotorColumn), QStringLiteral("7"));
    EXPECT_EQ(cellText(view, 131, CompareView::MotorColumn), QStringLiteral("0.25"));
    EXPECT_TRUE(view->statusText().startsWith(QStringLiteral("Written and read back: "))) << view->statusText().toStdString();
    EXPECT_TRUE(view->undoButton()->isEnabled());

    QTest::mouseClick(view->undoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 2; }, 20000));
    // Exactly the two ids written, back to what the motor held before.
    EXPECT_EQ(changeSets(log).size(), 2);
    EXPECT_EQ(changeSets(log).value(1), QStringLiteral("{1: 5, 131: ") + torqueConstant.toText() + QStringLiteral("})"));
    EXPECT_EQ(*h.motor->retrievedParameters().get(1), Number::integer(5));
    EXPECT_TRUE(bench.sim.received("01 05 00 00 00 83"));
    EXPECT_TRUE(sameParameterValue(*h.motor->retrievedParameters().get(131), torqueConstant));
    EXPECT_EQ(*h.motor->retrievedParameters().get(12), speedKp) << "never ticked, never written";
    EXPECT_EQ(cellText(view, 1, CompareView::MotorColumn), QStringLiteral("5"));
    EXPECT_FALSE(view->undoButton()->isEnabled());
}

// Opened before the motor has said who it is (as `--open compare` does at start), the view must
// not go on calling this motor's own snapshot another motor's once the identification arrives.
TEST(CompareView, theSourceNoteFollowsTheIdentificationReadAfterOpening)
{
    ViewBench bench(false);
    ParameterSet read;
    read.insert(1, Number::integer(7));
    QString error;
    const std::optional<SnapshotInfo> snapshot =
        ParameterSnapshots(bench.harness.platform.documents)
            .write(read, SnapshotKind::Named, QStringLiteral("known-good"),
                   SnapshotSource{QStringLiteral("Rotavisor SIM"), QStringLiteral("SIM-1.0"), QStringLiteral("udp")},
                   QDateTime::currentDateTime(), &error);
    ASSERT_TRUE(snapshot) << error.toStdString();

    CompareView *view = bench.open();
    ASSERT_TRUE(view->setReferencePath(snapshot->path));
    EXPECT_TRUE(view->sourceNoteText().startsWith(QStringLiteral("Another source, compared by parameter id: "))) << view->sourceNoteText().toStdString();

    ASSERT_TRUE(bench.connect());
    ASSERT_TRUE(waitUntil([&] { return bench.harness.motor->identificationReadOnThisLink(); }));
    EXPECT_EQ(view->sourceNoteText(), QDir::toNativeSeparators(snapshot->path));
}
