// Snapshots applied over USB, against the emulated device: where two parameter ids share one
// endpoint, the apply writes that endpoint once, with the later id's value, and the per-motor node
// id goes only when named.
#include "e2e/cli_process.h"
#include "usb/usb_test_support.h"

#include <QFile>
#include <QRegularExpression>

using rv::test::runCli;

namespace {

using UsbCliSnapshotTest = rv::test::UsbSimFixture;

// The ids of each change set the command layer sent (its debug line, -v).
QList<QList<int>> changeSetsSent(const QString &debugLog)
{
    QList<QList<int>> sets;
    static const QRegularExpression line(QStringLiteral("cmdUserSetConfigs\\(configItems: \\{([^}]*)\\}\\)"));
    static const QRegularExpression entry(QStringLiteral("(\\d+): "));
    for (auto m = line.globalMatch(debugLog); m.hasNext();) {
        QList<int> ids;
        const QString items = m.next().captured(1);
        for (auto e = entry.globalMatch(items); e.hasNext();)
            ids << e.next().captured(1).toInt();
        sets << ids;
    }
    return sets;
}

QString withValues(QString text, const std::vector<std::pair<int, const char *>> &values)
{
    for (const auto &[id, value] : values)
        text.replace(QRegularExpression(QStringLiteral("([{ ])%1: [^,}]+").arg(id)),
                     QStringLiteral("\\1%1: %2").arg(id).arg(QLatin1String(value)));
    return text;
}

TEST_F(UsbCliSnapshotTest, sharedEndpointsAreWrittenOnceAndTheNodeIdOnlyWhenNamed)
{
    const auto taken = runCli({QStringLiteral("params"), QStringLiteral("snapshot"), QStringLiteral("usb-base")});
    ASSERT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    QFile base(taken.out.trimmed());
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(base.readAll());
    const auto listed = runCli({QStringLiteral("params"), QStringLiteral("snapshots")});
    EXPECT_TRUE(listed.out.contains(QStringLiteral("usb-base")) && listed.out.contains(QStringLiteral("usb")))
        << listed.out.toStdString();

    struct Case
    {
        const char *what;
        std::vector<std::pair<int, const char *>> values;
        QStringList extra;
        QList<int> written;
        const char *path;  // the endpoint they share
        const char *after; // what it holds after the apply
    };
    const Case cases[] = {
        // 12 and 382 both land on vel_gain; 382 comes later in the set, so it is the one written.
        {"two ids, one gain", {{12, "7.0"}, {382, "0.25"}}, {}, {382}, "axis0.controller.config.vel_gain", "0.25\n"},
        // 18, 19 and 283 all land on the node id: left out unless named, then written once. (The
        // gain as the case before left it.)
        {"node id left out", {{382, "0.25"}, {18, "3"}, {19, "4"}, {283, "5"}}, {}, {}, "axis0.config.can.node_id", nullptr},
        {"node id named", {{382, "0.25"}, {18, "3"}, {19, "4"}, {283, "5"}},
         {QStringLiteral("--only"), QStringLiteral("CanId,CanMaster,CommNodeId")},
         {283}, "axis0.config.can.node_id", "5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = runCli({QStringLiteral("odrive"), QStringLiteral("get"), QLatin1String(c.path)}).out;
        const QString path = tempPath(QStringLiteral("edited.json"));
        QFile edited(path);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write(withValues(text, c.values).toUtf8());
        edited.close();
        const auto apply = runCli(QStringList{QStringLiteral("-v"), QStringLiteral("params"), QStringLiteral("apply"), path} + c.extra);
        ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();
        EXPECT_EQ(changeSetsSent(apply.err), c.written.isEmpty() ? QList<QList<int>>{} : QList<QList<int>>{c.written});
        const QString now = runCli({QStringLiteral("odrive"), QStringLiteral("get"), QLatin1String(c.path)}).out;
        EXPECT_EQ(now, c.after ? QString::fromLatin1(c.after) : before);
    }
}

} // namespace
