/*
 * Checks the parameters page's plain helpers. These decide which tabs each link mode shows and
 * where a requested tab index lands. They also build the bracketed detail after the page title
 * from the connection state, and list the data-log files under a documents folder. Each helper is
 * called directly with its inputs, and none of them needs a running page.
 */
#include "paramrows/paras_page_model.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace rv;

// The serial/bridge mode (false) has three tabs including Data. USB (true) has only the first two.
TEST(ParasPageModel, tabsPerLinkModeAndTheFirstTabShown)
{
    EXPECT_EQ(parasPageTabs(false), (QList<ParasTab>{ParasTab::Parameters, ParasTab::Drive, ParasTab::Data}));
    EXPECT_EQ(parasPageTabs(true), (QList<ParasTab>{ParasTab::Parameters, ParasTab::Drive}));
    EXPECT_EQ(parasTabLabelKey(ParasTab::Parameters), QStringLiteral("电机参数"));
    EXPECT_EQ(parasTabLabelKey(ParasTab::Drive), QStringLiteral("驱动参数"));
    EXPECT_EQ(parasTabLabelKey(ParasTab::Data), QStringLiteral("数据存储"));

    struct Case
    {
        bool usb;
        int requested;
        int index;
    };
    // An index the tab list lacks falls back to 0. This covers USB asking for 2, where there is no
    // Data tab, and serial asking for -1 or 3.
    for (const Case &c : {Case{false, 0, 0}, Case{false, 1, 1}, Case{false, 2, 2}, Case{true, 1, 1},
                          Case{true, 2, 0}, Case{false, -1, 0}, Case{false, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "usb " << c.usb << " requested " << c.requested);
        EXPECT_EQ(parasPageTabIndex(parasPageTabs(c.usb), c.requested), c.index);
    }
}

TEST(ParasPageModel, titleDetailPerConnectionAndMode)
{
    // Ids 225 and 33 are the two values the serial detail shows, 225 first: the defaults map gives
    // a bracket with 225's text and then 33's.
    const OrderedMap<int, QString> defaults{{33, QStringLiteral("0.0")}, {225, QStringLiteral("Drellwyn")}};
    const OrderedMap<int, QString> sim{{33, QStringLiteral("SIM-1.0")}, {225, QStringLiteral("Rotavisor SIM")}};
    const DriverVersions versions{QStringLiteral("3.6"), QStringLiteral("0.5.6")};
    struct Case
    {
        const char *name;
        bool connected;
        bool usb;
        const OrderedMap<int, QString> &manufacture;
        std::optional<DriverVersions> versions;
        QString expected;
    };
    // Over USB the detail comes only from the versions, joined by a slash, and stays empty until
    // they arrive. When not connected it is empty whatever is known.
    const Case cases[] = {
        {"not connected", false, false, sim, std::nullopt, QString()},
        {"not connected, usb versions known", false, true, sim, versions, QString()},
        {"serial before identification", true, false, defaults, std::nullopt, QStringLiteral("(Drellwyn 0.0)")},
        {"serial identified", true, false, sim, versions, QStringLiteral("(Rotavisor SIM SIM-1.0)")},
        {"usb before the versions arrive", true, true, sim, std::nullopt, QString()},
        {"usb versions", true, true, defaults, versions, QStringLiteral("(3.6/0.5.6)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parasPageTitleDetail(c.connected, c.usb, c.manufacture, c.versions), c.expected);
    }
}

// The listing looks in the datalog folder under the given documents path. A nested directory and a
// symbolic link are not listed, and each listed file gets one unchecked flag.
TEST(ParasPageModel, listingTakesRegularFilesOnlyWithOneClearFlagEach)
{
    QTemporaryDir documents;
    const QString folder = documents.filePath(QStringLiteral("Rotavisor/datalog"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested")));
    for (const char *name : {"a.csv", "b.csv"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("IA,IB\r\n");
    }
    QFile outside(documents.filePath(QStringLiteral("precious.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // The link's target lies outside the datalog folder, in the documents root. Leaving it out
    // keeps every listed path under the folder, as the final loop checks.
    ASSERT_TRUE(QFile::link(outside.fileName(), folder + QStringLiteral("/link.csv")));

    const DataLogListing listing = listDataLogFiles(documents.path(), UiContext(false));
    QStringList names;
    for (const QString &path : listing.files)
        names.append(QFileInfo(path).fileName());
    // The names are sorted because the listing's own order is not what this test asserts.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv")}));
    EXPECT_EQ(listing.checked, (QList<bool>{false, false}));
    EXPECT_TRUE(listing.error.isEmpty());
    for (const QString &path : listing.files)
        EXPECT_TRUE(path.startsWith(folder)) << path.toStdString();
}

TEST(ParasPageModel, missingFolderListsNothingAndNoDocumentsFolderIsALoggedError)
{
    QTemporaryDir documents;
    // The datalog folder was never created here: an empty listing with no error.
    const DataLogListing none = listDataLogFiles(documents.path(), UiContext(false));
    EXPECT_TRUE(none.files.isEmpty());
    EXPECT_TRUE(none.checked.isEmpty());
    EXPECT_TRUE(none.error.isEmpty());

    // The capture is started before the failing call, so the one error line it logs can be
    // counted.
    test::LogCapture log;
    const DataLogListing failed = listDataLogFiles(QString(), UiContext(false));
    EXPECT_TRUE(failed.files.isEmpty());
    EXPECT_EQ(failed.error,
              QStringLiteral("Error encountered while retrieving buffer directory, error: no documents folder"));
    // The logged line is the error text with an "E:" prefix, written exactly once.
    EXPECT_EQ(log.count(QStringLiteral("E:") + failed.error), 1);
}
