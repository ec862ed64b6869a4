// The log page offscreen with the real DebugLogger: rows arrive incrementally, the list follows
// its end until the user scrolls up, clear and share act on the log, the level menu sets the filter.
#include "ui/log/log_output_page.h"

#include "common/clock.h"
#include "common/platform_services.h"
#include "logging/debuglogger.h"
#include "support/wait.h"
#include "ui/instruments/instrument_assets.h"
#include "ui/log/log_level_style.h"
#include "ui/log/log_list_model.h"
#include "ui/log/log_row_delegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace rv::test {
namespace {

class LogPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drainEvents();
        DebugLogger::resetLevel(LogLevel::Info);
        DebugLogger::setFollow(true);
        DebugLogger::setPlatformServices(&services);
        DebugLogger::clear();
        services.documents = dir.filePath(QStringLiteral("documents"));
        page.resize(315, 700);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    void TearDown() override
    {
        page.setOpen(false);
        drainEvents();
        DebugLogger::setPlatformServices(nullptr);
        DebugLogger::resetLevel(LogLevel::Info);
        DebugLogger::setFollow(true);
    }

    static void logLines(int from, int to)
    {
        for (int n = from; n <= to; ++n)
            DebugLogger::i(QStringLiteral("line %1").arg(n));
        drainEvents();
    }
    QScrollBar *bar() const { return page.listView()->verticalScrollBar(); }
    QString messageAt(int row) const
    {
        return page.model()->index(row).data(LogListModel::MessageRole).toString();
    }

    QTemporaryDir dir;
    RecordingPlatformServices services;
    LogOutputPage page{DwLocalizations(false)};
};

TEST_F(LogPageTest, newRecordsAreAppendedWithoutResettingTheList)
{
    logLines(1, 10);
    page.setOpen(true);
    EXPECT_TRUE(page.isOpen());
    EXPECT_EQ(page.model()->rowCount(), 10);
    QSignalSpy resets(page.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(page.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(page.model(), &QAbstractItemModel::rowsRemoved);

    logLines(11, 15);
    page.refresh();
    EXPECT_EQ(page.model()->rowCount(), 15);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts.at(0).at(1).toInt(), 10);
    EXPECT_EQ(inserts.at(0).at(2).toInt(), 14);
    EXPECT_EQ(messageAt(14), QStringLiteral("line 15"));

    page.refresh(); // nothing new: nothing changes
    EXPECT_EQ(inserts.count(), 1);

    // Past the following limit the oldest rows go from the top, the rest stay as they were.
    logLines(16, 520);
    page.refresh();
    EXPECT_EQ(page.model()->rowCount(), 500);
    EXPECT_EQ(messageAt(0), QStringLiteral("line 21"));
    EXPECT_EQ(messageAt(499), QStringLiteral("line 520"));
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // The refresh runs by itself every half second while open, and not once closed.
    logLines(521, 521);
    EXPECT_TRUE(waitUntil([&] { return messageAt(499) == QStringLiteral("line 521"); }, 5000));
    page.setOpen(false);
    logLines(522, 522);
    QTest::qWait(3 * LogOutputPage::kRefreshMs);
    EXPECT_EQ(messageAt(499), QStringLiteral("line 521"));
}

TEST_F(LogPageTest, followsTheEndUntilTheUserScrollsUpAndKeepsTheirPlaceThen)
{
    logLines(1, 200);
    page.setOpen(true);
    EXPECT_TRUE(page.follow());
    EXPECT_TRUE(DebugLogger::follow());
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_GT(bar()->maximum(), 0);

    logLines(201, 230);
    page.refresh();
    EXPECT_TRUE(waitUntil([&] { return bar()->value() == bar()->maximum() && !page.downButton()->isVisible(); }));
    EXPECT_TRUE(page.follow());

    // The user scrolls up: no more following, the log may grow to the longer limit, and the
    // down arrow shows at the next tick.
    bar()->setValue(bar()->maximum() / 3);
    EXPECT_FALSE(page.follow());
    EXPECT_FALSE(DebugLogger::follow());
    const int reading = bar()->value();
    const QModelIndex top = page.listView()->indexAt(QPoint(10, 10));
    logLines(231, 260);
    page.refresh();
    EXPECT_TRUE(page.downButton()->isVisible());
    EXPECT_EQ(bar()->value(), reading);
    EXPECT_EQ(page.listView()->indexAt(QPoint(10, 10)), top);

    // The down arrow takes the list to its end and follows again.
    QTest::mouseClick(page.downButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return page.follow(); }, 5000));
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(DebugLogger::follow());
    EXPECT_FALSE(page.downButton()->isVisible());

    // Opening the drawer again starts at the end, following.
    bar()->setValue(0);
    EXPECT_FALSE(page.follow());
    page.setOpen(false);
    page.setOpen(true);
    EXPECT_TRUE(page.follow());
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(LogPageTest, clearEmptiesTheListAndShareWritesTheFile)
{
    logLines(1, 5);
    page.setOpen(true);
    ASSERT_EQ(page.model()->rowCount(), 5);
    QTest::mouseClick(page.shareButton(), Qt::LeftButton);
    const QString shared = page.lastSharedPath();
    ASSERT_FALSE(shared.isEmpty());
    {
        QFile file(shared);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        EXPECT_EQ(lines[0], QByteArray("level`timestamp`msg\r"));
        EXPECT_TRUE(lines[1].startsWith("I`")) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].endsWith("`line 1\r"));
    }
    ASSERT_EQ(services.shares.size(), 1u);
    EXPECT_EQ(services.shares[0].paths, QStringList{shared});

    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    EXPECT_EQ(page.model()->rowCount(), 0);
    EXPECT_TRUE(DebugLogger::logMsgs().empty());

    // An empty log still shares: the header line alone.
    QTest::qWait(5); // a new file name (the time has millisecond resolution)
    QTest::mouseClick(page.shareButton(), Qt::LeftButton);
    QFile empty(page.lastSharedPath());
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_EQ(empty.readAll(), QByteArray("level`timestamp`msg\r\n"));

    // Lines logged after a clear appear from the top.
    logLines(6, 7);
    page.refresh();
    QStringList lines; // the share's own report may come in between
    for (int row = 0; row < page.model()->rowCount(); ++row)
        if (messageAt(row).startsWith(QStringLiteral("line ")))
            lines << messageAt(row);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("line 6"), QStringLiteral("line 7")}));
}

TEST_F(LogPageTest, theLevelMenuSetsTheFilter)
{
    page.setOpen(true);
    const QList<QAction *> actions = page.levelMenu()->actions();
    ASSERT_EQ(actions.size(), 6);
    QStringList names;
    for (QAction *a : actions)
        names << a->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Verbose"), QStringLiteral("Debug"), QStringLiteral("Info"),
                                  QStringLiteral("Warning"), QStringLiteral("Error"), QStringLiteral("Wtf")}));
    actions[0]->trigger();
    EXPECT_EQ(DebugLogger::logLevel(), LogLevel::Verbose);
    EXPECT_EQ(page.levelButton()->toolTip(), QStringLiteral("Verbose"));
    DebugLogger::d(QStringLiteral("a debug line"));
    drainEvents();
    page.refresh();
    EXPECT_EQ(page.model()->index(page.model()->rowCount() - 1).data(LogListModel::LevelRole).toString(),
              QStringLiteral("D"));
    actions[4]->trigger();
    EXPECT_EQ(DebugLogger::logLevel(), LogLevel::Error);
}

TEST_F(LogPageTest, aRecordWithoutTextShowsThatItHasNone)
{
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\n\t")})
        DebugLogger::w(blank);
    DebugLogger::i(QStringLiteral("  kept as written "));
    drainEvents();
    page.setOpen(true);
    ASSERT_EQ(page.model()->rowCount(), 4);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(messageAt(row), QStringLiteral("(no description)")) << row;
    EXPECT_EQ(messageAt(3), QStringLiteral("  kept as written "));
}

TEST_F(LogPageTest, selectedRowsAreCopiedAsTextByCtrlCAndTheContextMenu)
{
    DebugLogger::i(QStringLiteral("first"));
    DebugLogger::w(QStringLiteral("two\nlines"));
    DebugLogger::e(QStringLiteral("third"));
    drainEvents();
    page.setOpen(true);
    ASSERT_EQ(page.model()->rowCount(), 3);
    const auto rowText = [&](int row) {
        const QModelIndex i = page.model()->index(row);
        return i.data(LogListModel::TimestampRole).toString() + QLatin1Char(' ')
               + i.data(LogListModel::LevelRole).toString() + QLatin1Char(' ') + i.data(LogListModel::MessageRole).toString();
    };
    EXPECT_EQ(page.copyAction()->text(), QStringLiteral("Copy"));
    QClipboard *clipboard = QGuiApplication::clipboard();

    // A click selects one row; Ctrl+C on the list copies it.
    QListView *list = page.listView();
    clipboard->setText(QStringLiteral("before"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page.model()->index(0)).center());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), rowText(0));
    EXPECT_TRUE(clipboard->text().endsWith(QStringLiteral(" I first"))) << clipboard->text().toStdString();

    // Several rows, selected out of order: one line each, oldest first, line breaks as spaces.
    list->selectionModel()->select(page.model()->index(2), QItemSelectionModel::ClearAndSelect);
    list->selectionModel()->select(page.model()->index(1), QItemSelectionModel::Select);
    page.copyAction()->trigger();
    EXPECT_EQ(clipboard->text(), QString(rowText(1)).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n') + rowText(2));
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral(" W two lines\n"))) << clipboard->text().toStdString();

    // Nothing selected: the clipboard keeps what it had.
    list->clearSelection();
    clipboard->setText(QStringLiteral("kept"));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
}

TEST_F(LogPageTest, theNewestRowEndsAboveTheButtons)
{
    logLines(1, 100);
    page.setOpen(true);
    QListView *list = page.listView();
    ASSERT_EQ(bar()->value(), bar()->maximum());
    const QRect last = list->visualRect(page.model()->index(99));
    ASSERT_TRUE(list->viewport()->rect().contains(last));
    const QRect lastOnPage(list->viewport()->mapTo(&page, last.topLeft()), last.size());
    for (const QToolButton *b : {page.clearButton(), page.shareButton()}) {
        const QRect button(b->mapTo(&page, QPoint(0, 0)), b->size());
        EXPECT_FALSE(lastOnPage.intersects(button)) << b->objectName().toStdString();
    }
}

TEST_F(LogPageTest, aClickShowsALongMessageWholeAndASecondFoldsIt)
{
    const QString longText = QStringLiteral("_packetFromMotor(packetLen: 64, data: [") + QStringLiteral("17, ").repeated(400)
                             + QStringLiteral("0])");
    DebugLogger::i(QStringLiteral("short"));
    DebugLogger::i(longText);
    drainEvents();
    page.setOpen(true);
    QListView *list = page.listView();
    const QModelIndex shortRow = page.model()->index(0);
    const QModelIndex longRow = page.model()->index(1);
    const int collapsed = list->visualRect(longRow).height();
    EXPECT_EQ(collapsed, list->visualRect(shortRow).height());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(longRow).center());
    EXPECT_TRUE(waitUntil([&] { return list->visualRect(longRow).height() >= collapsed + 3 * list->fontMetrics().height(); }))
        << list->visualRect(longRow).height();
    EXPECT_TRUE(longRow.data(LogListModel::ExpandedRole).toBool());
    EXPECT_FALSE(shortRow.data(LogListModel::ExpandedRole).toBool());
    // The rows around it move aside, also when lines keep coming and when the grown row brings
    // the scroll bar (a narrower list wraps into more lines).
    DebugLogger::i(QStringLiteral("after"));
    drainEvents();
    page.refresh();
    const QModelIndex after = page.model()->index(2);
    EXPECT_TRUE(waitUntil([&] { return list->visualRect(after).top() > list->visualRect(longRow).bottom(); }))
        << list->visualRect(after).top() << " " << list->visualRect(longRow).bottom();
    EXPECT_LT(list->visualRect(shortRow).bottom(), list->visualRect(longRow).top());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(longRow).center());
    EXPECT_TRUE(waitUntil([&] { return list->visualRect(longRow).height() == collapsed; }));
}

TEST_F(LogPageTest, aRefreshMeasuresTheNewRowsNotTheWholeList)
{
    logLines(1, 500); // the log keeps its newest 500 lines
    page.setOpen(true);
    drainEvents();
    QListView *list = page.listView();
    const auto *delegate = dynamic_cast<const LogRowDelegate *>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const int measuredBefore = delegate->measured();

    logLines(501, 520); // twenty arrive, the oldest twenty go
    page.refresh();
    drainEvents();
    ASSERT_EQ(page.model()->rowCount(), 500);
    EXPECT_LE(delegate->measured() - measuredBefore, 20);
    // Folded, every row is as wide as the list and one row high.
    const QRect last = list->visualRect(page.model()->index(499));
    EXPECT_EQ(last.width(), list->viewport()->width());
    EXPECT_EQ(last.height(), list->visualRect(page.model()->index(0)).height());
    page.resize(400, 700);
    drainEvents();
    EXPECT_EQ(list->visualRect(page.model()->index(499)).width(), list->viewport()->width());
}

// With a row shown whole the list lays out every row on each refresh; the heights it asks for
// again are known, so only what changed is measured, and the rows still move aside.
TEST_F(LogPageTest, aRefreshWithARowShownWholeMeasuresOnlyWhatChanged)
{
    logLines(1, 499);
    DebugLogger::i(QStringLiteral("long ").repeated(200));
    drainEvents();
    page.setOpen(true);
    drainEvents();
    QListView *list = page.listView();
    const auto *delegate = dynamic_cast<const LogRowDelegate *>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QModelIndex longRow = page.model()->index(499);
    list->scrollTo(longRow);
    drainEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(longRow).center());
    ASSERT_TRUE(waitUntil([&] { return longRow.data(LogListModel::ExpandedRole).toBool(); }));
    drainEvents();
    const int tall = list->visualRect(longRow).height();
    ASSERT_GT(tall, 2 * list->visualRect(page.model()->index(0)).height());
    const int measuredBefore = delegate->measured();

    logLines(501, 520); // twenty arrive, the oldest twenty go
    page.refresh();
    drainEvents();
    ASSERT_EQ(page.model()->rowCount(), 500);
    EXPECT_LE(delegate->measured() - measuredBefore, 20);
    const QModelIndex stillLong = page.model()->index(479);
    ASSERT_TRUE(stillLong.data(LogListModel::ExpandedRole).toBool());
    EXPECT_EQ(list->visualRect(stillLong).height(), tall);
    EXPECT_GT(list->visualRect(page.model()->index(480)).top(), list->visualRect(stillLong).bottom());
}

// With RV_SCREENSHOT_DIR set, leaves a picture of the page with every level for a person to look at.
TEST_F(LogPageTest, rendersEveryLevelInItsColour)
{
    DebugLogger::resetLevel(LogLevel::Verbose);
    DebugLogger::v(QStringLiteral("retrieveRuntimeStatus()"));
    DebugLogger::d(QStringLiteral("cmdGetDataElements(ids: [72, 24])"));
    DebugLogger::i(QStringLiteral("电机连接成功! 正在获取电机参数..."));
    DebugLogger::w(QStringLiteral("Connection lost!"));
    DebugLogger::e(QStringLiteral("Error encounterd while parsing LOG data received, error: sample index 7 out of range"));
    DebugLogger::wtf(QStringLiteral("unexpected"));
    drainEvents();
    page.setOpen(true);
    const QImage image = page.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The page's background is the drawer's dark colour.
    EXPECT_EQ(image.pixelColor(2, 2).rgb() & 0xFFFFFF, 0x16191Eu);
    const QString dirPath = qEnvironmentVariable("RV_SCREENSHOT_DIR");
    if (!dirPath.isEmpty())
        image.save(dirPath + QStringLiteral("/log_page.png"));
}

TEST(LogLevelStyle, eachLetterHasItsColourAndAnUnknownOneThePersonInWhite)
{
    using namespace instrument_asset;
    const struct
    {
        const char *letter;
        QRgb colour;
        QString icon;
    } cases[] = {
        {"V", qRgba(255, 255, 255, 77), kLogVerbose},
        {"D", qRgba(255, 255, 255, 138), kLogDebug},
        {"I", qRgba(255, 255, 255, 179), kLogInfo},
        {"W", 0xFFFFF176, kLogWarning},
        {"E", 0xFFF44336, kLogError},
        {"WTF", 0xFFB71C1C, kLogWtf},
        {"X", qRgba(255, 255, 255, 255), kLogOther},
        {"", qRgba(255, 255, 255, 255), kLogOther},
    };
    for (const auto &c : cases) {
        const LogLevelStyle style = logLevelStyle(QString::fromLatin1(c.letter));
        EXPECT_EQ(style.colour.rgba(), c.colour) << c.letter;
        EXPECT_EQ(style.icon, c.icon) << c.letter;
    }
}

} // namespace
} // namespace rv::test
