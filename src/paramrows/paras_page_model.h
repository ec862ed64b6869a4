#pragma once

#include "common/localizations.h"
#include "common/ordered_map.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace rv {

// What the parameters page frame decides, apart from its widgets: its tabs, its title and the
// data-log files it lists when it opens.

enum class ParasTab { Parameters, Drive, Data };

// The tabs of the page in their order: over serial/bridge the motor parameters, drive and data
// tabs; over USB only the first two (the motor streams no data log there).
QList<ParasTab> parasPageTabs(bool usbMode);
// The tab's label key, to be passed through toLocal: "电机参数", "驱动参数", "数据存储".
QString parasTabLabelKey(ParasTab tab);
// The index in `tabs` of the tab the page should show first for a requested index (0 motor
// parameters, 1 drive, 2 data); a request for a tab the mode lacks shows the first tab.
int parasPageTabIndex(const QList<ParasTab> &tabs, int requested);

// The USB driver's version texts, asked once per opening of the page.
struct DriverVersions
{
    QString hardware;
    QString firmware;
};

// The title's second line: empty while no motor is connected; over USB "(hardware/firmware)"
// once both versions have arrived (empty before); over serial/bridge "(maker+model firmware)"
// from the identification strings 225 and 33, whose defaults show until the motor sends them.
QString parasPageTitleDetail(bool connected, bool usbMode, const OrderedMap<int, QString> &manufacture,
                             const std::optional<DriverVersions> &versions);

// The data-log files the page lists, published together with their check flags so a view never
// sees files without flags.
struct DataLogListing
{
    QStringList files;         // full paths, in the order the folder listing delivered them
    QList<bool> checked;       // one flag per file, all false after a listing
    QString folder;            // the folder listed; deletions stay inside it
    QString error;             // set when the folder could not even be located
};

// Lists `<documents>/Rotavisor/datalog`, not recursively, regular files only: a folder or a link
// in there is not a data-log file, and the data tab may delete what it lists. A missing folder
// lists nothing and is no error. An empty documents path is an error ("选项页面获取缓存目录出错"
// + ", error: " + detail, localised through `ui`), also written to the debug log.
DataLogListing listDataLogFiles(const QString &documentsPath, const UiContext &ui);

} // namespace rv
