// The automatic snapshot before the Motor writes parameters, against the simulator: it holds the
// last read (never the edits), one is not made twice for the same values, and without one
// nothing is sent.
#include "motor/motor_harness.h"
#include "motor/parameter_safeguard.h"
#include "motor/parameter_snapshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace rv;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::waitUntil;

namespace {

QList<SnapshotInfo> automaticSnapshots(const QString &documents)
{
    QList<SnapshotInfo> out;
    for (const SnapshotInfo &info : ParameterSnapshots(documents).list()) {
        if (info.kind == SnapshotKind::Automatic)
            out << info;
    }
    return out;
}

} // namespace

TEST(MotorSnapshot, aWriteIsPrecededBySnapshotOfTheLastReadAndNothingIsSentWithoutOne)
{
    MotorHarness h(false);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    Motor &m = *h.motor;
    std::vector<std::pair<QString, std::optional<int>>> outcomes;
    m.setCommandObserver([&](const QString &name, std::optional<int> status) { outcomes.emplace_back(name, status); });
    const QString documents = h.platform.documents;
    const ParameterSet read = m.retrievedParameters();

    // SYNC of an edit: the snapshot holds what the motor held, not the edit.
    m.parameters().insert(9, Number::integer(1300));
    m.updateParameters();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes.back().second, std::optional<int>(0));
    QList<SnapshotInfo> taken = automaticSnapshots(documents);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken.first().reason, QStringLiteral("sync"));
    EXPECT_EQ(taken.first().linkMode, QStringLiteral("udp"));
    // Only what the bridge read: an id of 256 and above is asked as its low byte there.
    ParameterSet readOnBridge;
    for (const auto &[id, value] : read) {
        if (id < 256)
            readOnBridge.insert(id, value);
    }
    QString error;
    EXPECT_EQ(readParameterFile(taken.first().path, &error), std::optional<ParameterSet>(readOnBridge));

    // Once read back, a reset takes its own (the values differ now); a SYNC right after with
    // nothing changed finds the same values in the newest one and makes no second copy.
    ASSERT_TRUE(waitUntil([&] { return m.ready() && *m.retrievedParameters().get(9) == Number::integer(1300); }));
    m.resetParameters();
    ASSERT_TRUE(waitUntil([&] { return outcomes.back().first == QStringLiteral("resetParameters"); }));
    ASSERT_TRUE(waitUntil([&] { return m.ready() && *m.retrievedParameters().get(9) != Number::integer(1300); }));
    taken = automaticSnapshots(documents);
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken.first().reason, QStringLiteral("reset"));
    m.updateParameters();
    m.updateParameters();
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 4; }));
    EXPECT_EQ(automaticSnapshots(documents).size(), 3);

    // A documents folder where no snapshot can go: the write is refused before anything is sent.
    QTemporaryDir blocked;
    QDir(blocked.path()).mkpath(QStringLiteral("Rotavisor"));
    QFile plug(blocked.filePath(QStringLiteral("Rotavisor/params")));
    ASSERT_TRUE(plug.open(QIODevice::WriteOnly));
    plug.close();
    h.platform.documents = blocked.path();
    const int errors = h.ui.count(MotorToastKind::Error);
    m.parameters().insert(9, Number::integer(1400));
    m.updateParameters();
    m.resetParameters();
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 6; }));
    EXPECT_EQ(outcomes.at(4), (std::pair<QString, std::optional<int>>(QStringLiteral("updateParameters"), std::nullopt)));
    EXPECT_EQ(outcomes.at(5), (std::pair<QString, std::optional<int>>(QStringLiteral("resetParameters"), std::nullopt)));
    EXPECT_EQ(h.ui.count(MotorToastKind::Error), errors + 2);
    m.retrieveParameters();
    ASSERT_TRUE(h.settle());
    EXPECT_NE(*m.retrievedParameters().get(9), Number::integer(1400));
}
