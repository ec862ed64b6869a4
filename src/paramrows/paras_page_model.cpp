/*
 * Makes the parameters page frame's decisions without widgets: which tabs a link mode shows and
 * their label keys, which tab index opens for a requested tab, the title's second line, and the
 * data-log file listing. The functions hold no state and do not call each other.
 * `parasPageTabIndex` maps a request through the fixed Parameters, Drive, Data order into whatever
 * list `parasPageTabs` returned.
 */
#include "paramrows/paras_page_model.h"

#include "logging/datalogger.h"
#include "logging/debuglogger.h"

#include <QDir>
#include <QFileInfo>

namespace rv {

namespace {

constexpr int kFirmwareVersionKey = 33;
constexpr int kModelKey = 225;

} // namespace

QList<ParasTab> parasPageTabs(bool usbMode)
{
    // Over USB there is no Data tab.
    if (usbMode)
        return {ParasTab::Parameters, ParasTab::Drive};
    return {ParasTab::Parameters, ParasTab::Drive, ParasTab::Data};
}

QString parasTabLabelKey(ParasTab tab)
{
    switch (tab) {
    case ParasTab::Parameters:
        return QStringLiteral("电机参数");
    case ParasTab::Drive:
        return QStringLiteral("驱动参数");
    case ParasTab::Data:
        return QStringLiteral("数据存储");
    }
    return QString();
}

// For example, with the USB tabs {Parameters, Drive}, request 1 gives 1, but request 2 (Data) is
// not found, so indexOf gives -1 and the first tab, 0, opens.
int parasPageTabIndex(const QList<ParasTab> &tabs, int requested)
{
    static const QList<ParasTab> byRequest{ParasTab::Parameters, ParasTab::Drive, ParasTab::Data};
    if (requested < 0 || requested >= byRequest.size())
        return 0;
    const int index = static_cast<int>(tabs.indexOf(byRequest.at(requested)));
    return index < 0 ? 0 : index;
}

QString parasPageTitleDetail(bool connected, bool usbMode, const OrderedMap<int, QString> &manufacture,
                             const std::optional<DriverVersions> &versions)
{
    if (!connected)
        return QString();
    if (usbMode) {
        if (!versions)
            return QString();
        // For example "(hw/fw)", built from the two version texts.
        return QLatin1Char('(') + versions->hardware + QLatin1Char('/') + versions->firmware + QLatin1Char(')');
    }
    const QString *model = manufacture.get(kModelKey);
    const QString *firmware = manufacture.get(kFirmwareVersionKey);
    // A missing manufacture entry becomes empty text, so with neither entry present the result is
    // "( )".
    return QLatin1Char('(') + (model ? *model : QString()) + QLatin1Char(' ') + (firmware ? *firmware : QString()) +
           QLatin1Char(')');
}

DataLogListing listDataLogFiles(const QString &documentsPath, const UiContext &ui)
{
    DataLogListing listing;
    if (documentsPath.isEmpty()) {
        listing.error = ui.toLocal(QStringLiteral("选项页面获取缓存目录出错")) +
                        QStringLiteral(", error: no documents folder");
        DebugLogger::e(listing.error);
        return listing;
    }
    listing.folder = DataLogger::folderPath(documentsPath);
    const QDir folder(listing.folder);
    // Unsorted: the order the folder listing delivers.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.isSymLink())
            listing.files.append(entry.absoluteFilePath());
    }
    // One flag per file, so the two lists stay the same length when published together.
    listing.checked = QList<bool>(listing.files.size(), false);
    return listing;
}

} // namespace rv
