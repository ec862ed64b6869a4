// The endpoint browser without a device: its lists from a real description and from broken ones,
// and what choices, answers and Enter do to the path and the value.
#include "live/odrive_browser_model.h"
#include "odrive/endpoint.h"
#include "odrive/json_interface.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace rv;

namespace {

BrowserEntries entriesOf(const QByteArray &json)
{
    // An invalid document or a non-array top level yields an empty array, so broken text gives the
    // same result as "[]".
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    // A nameless root with no parent and id 0 receives the parsed entries as children before they
    // are turned into browser entries.
    Endpoint root(nullptr, 0, QString());
    populateFromJson(nullptr, array, root);
    return browserEntries(root);
}

const BrowserEntries &fixture()
{
    // Built once per test program by the function-static lambda; if the file cannot be opened, the
    // failed EXPECT is recorded and the empty read gives empty entries.
    static const BrowserEntries entries = [] {
        QFile file(QStringLiteral(RV_ODRIVE_INTERFACE_JSON));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return entriesOf(file.readAll());
    }();
    return entries;
}

QStringList pathOf(const char *dotted)
{
    // SkipEmptyParts makes "" an empty path and ignores doubled dots, so "a..b" becomes {a, b}.
    return QString::fromLatin1(dotted).split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

// "level:shown" per list; "-" for a list that shows nothing.
QStringList describe(const std::vector<BrowserList> &lists)
{
    QStringList out;
    for (const BrowserList &l : lists)
        out << QString::number(l.level) + QLatin1Char(':')
                   + (l.shown >= 0 ? l.items.at(static_cast<std::size_t>(l.shown)).name : QStringLiteral("-"));
    return out;
}

struct ListCase
{
    const char *path;
    QStringList lists;
};

TEST(OdriveBrowserLists, cascadeOverTheDeviceDescription)
{
    const ListCase cases[] = {
        // The first entry is the description itself: an empty path shows the second one.
        {"", {"0:error"}},
        {"axis0", {"0:axis0", "1:error"}},
        {"axis0.controller.config.vel_limit", {"0:axis0", "1:controller", "2:config", "3:vel_limit"}},
        {"vbus_voltage", {"0:vbus_voltage"}},
        // A name that is not there shows no list of its own; the next name is looked up in the
        // same members, so that list stands one level further down.
        {"axis0.bogus.controller", {"0:axis0", "1:error", "3:error"}},
        {"axis0.controller.bogus", {"0:axis0", "1:controller", "2:error"}},
        {"gone", {"0:-"}},
        // A function ends the walk like any property.
        {"save_configuration.x", {"0:save_configuration"}},
    };
    // SCOPED_TRACE adds the path to any failure message from this iteration, so a failing case can
    // be told apart.
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(describe(browserLists(fixture(), pathOf(c.path))), c.lists);
    }
    // The content height grows with the path: four names give 200 more than none.
    EXPECT_EQ(browserContentHeight({}), 80);
    EXPECT_EQ(browserContentHeight(pathOf("axis0.controller.config.vel_limit")), 280);
}

TEST(OdriveBrowserLists, functionsAndTheNamelessEntryCannotBeChosen)
{
    const auto items = browserItems(fixture());
    ASSERT_GT(items.size(), 2u);
    // A name missing from the top-level items is reported as a failure rather than passing quietly
    // as not selectable.
    const auto selectable = [&](const QString &name) {
        for (const BrowserItem &i : items)
            if (i.name == name)
                return i.selectable;
        ADD_FAILURE() << name.toStdString();
        return false;
    };
    // The first item is the description's own nameless entry, which the list carries but never
    // lets be chosen.
    EXPECT_EQ(items.front().name, QString());
    EXPECT_FALSE(items.front().selectable);
    EXPECT_FALSE(selectable(QStringLiteral("save_configuration")));
    EXPECT_FALSE(selectable(QStringLiteral("test_function")));
    EXPECT_TRUE(selectable(QStringLiteral("axis0")));
    EXPECT_TRUE(selectable(QStringLiteral("serial_number")));
}

TEST(OdriveBrowserLists, brokenDescriptionsShowWhatCanBeAddressed)
{
    struct Case
    {
        const char *what;
        const char *json;
        const char *path;
        QStringList lists;
        QStringList firstItems;
    };
    // firstItems names every item of the first list, the nameless entry included; "[]" yields no
    // lists at all.
    const Case cases[] = {
        {"nothing", "[]", "", {}, {}},
        {"one entry: nothing to show", R"([{"name":"","id":0,"type":"json","access":"r"}])", "", {"0:-"}, {""}},
        {"a malformed entry ends its list",
         R"([{"name":"","id":0,"type":"json"},{"name":"a","id":1,"type":"float","access":"rw"},{"name":"b"},
             {"name":"c","id":3,"type":"float","access":"rw"}])",
         "", {"0:a"}, {"", "a"}},
        {"the later of two equal names, where the first stood",
         R"([{"name":"","id":0,"type":"json"},{"name":"x","type":"object","members":[{"name":"y","id":1,"type":"float"}]},
             {"name":"z","id":2,"type":"float"},{"name":"x","id":3,"type":"float","access":"rw"}])",
         "x.y", {"0:x"}, {"", "x", "z"}},
        {"an object without members ends the walk",
         R"([{"name":"","id":0,"type":"json"},{"name":"o","type":"object"}])", "o.p", {"0:o"}, {"", "o"}},
        {"members that are no list",
         R"([{"name":"","id":0,"type":"json"},{"name":"o","type":"object","members":7},{"name":"q","id":2,"type":"float"}])",
         "o", {"0:o"}, {"", "o"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BrowserEntries entries = entriesOf(c.json);
        const auto lists = browserLists(entries, pathOf(c.path));
        EXPECT_EQ(describe(lists), c.lists);
        QStringList names;
        // Guarded because an empty description produces no lists, and front() needs at least one.
        if (!lists.empty())
            for (const BrowserItem &i : lists.front().items)
                names << i.name;
        EXPECT_EQ(names, c.firstItems);
    }
}

// A model over the fixture with the path and value a home page would keep.
struct Browser
{
    // path and value are declared before model, so they are built first and model is handed fully
    // built objects; the tests then read the model's changes through these members.
    // DwLocalizations(chinese) picks the language of the texts the model returns.
    explicit Browser(const char *start = "", bool chinese = false) : path(pathOf(start)), model(DwLocalizations(chinese), path, value)
    {
        model.setEntries(fixture());
    }

    // Chooses `name` in the list at `listIndex`, as the drop-down would.
    std::optional<OdriveBrowserModel::Read> choose(int listIndex, const char *name)
    {
        const auto lists = model.lists();
        const auto &items = lists.at(static_cast<std::size_t>(listIndex)).items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].name == QLatin1String(name))
                return model.choose(listIndex, static_cast<int>(i));
        ADD_FAILURE() << name;
        return std::nullopt;
    }

    QStringList path;
    // Starts as integer 0, so a test can tell which choices leave the value alone; valueText then
    // shows "0".
    std::optional<Number> value = Number::integer(0);
    OdriveBrowserModel model;
};

TEST(OdriveBrowserModel, choicesSetThePathAndReadOnlyProperties)
{
    {
        Browser b;
        EXPECT_EQ(b.model.valueText(), QStringLiteral("0"));
        EXPECT_FALSE(b.choose(0, "axis0")) << "an object is not read";
        EXPECT_EQ(b.path, pathOf("axis0"));
        EXPECT_EQ(b.value, Number::integer(0));
        EXPECT_EQ(describe(b.model.lists()), (QStringList{"0:axis0", "1:error"}));
    }
    {
        Browser b("axis0.controller.config.vel_limit");
        const auto read = b.choose(0, "vbus_voltage");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->path, pathOf("vbus_voltage"));
        EXPECT_EQ(b.path, pathOf("vbus_voltage"));
        // The value field stays empty until applyRead gets the ticket of this read.
        EXPECT_EQ(b.model.valueText(), QString()) << "nothing shown until the answer";
        EXPECT_TRUE(b.model.applyRead(read->ticket, Number::real(24.5)));
        EXPECT_EQ(b.model.valueText(), QStringLiteral("24.5"));
    }
    {
        Browser b("axis0.controller.config.vel_limit");
        // A choice in list 1 replaces the path from that level on, so
        // "controller.config.vel_limit" becomes "encoder".
        EXPECT_FALSE(b.choose(1, "encoder"));
        EXPECT_EQ(b.path, pathOf("axis0.encoder"));
        // Choosing the item already shown in a lower list puts it into the path.
        const auto read = b.choose(2, "error");
        ASSERT_TRUE(read);
        EXPECT_EQ(b.path, pathOf("axis0.encoder.error"));
    }
    {
        // In the list that stands a level further down, a choice sets that level.
        Browser b("axis0.bogus.controller");
        // List 2 here stands at level 3, because the bogus name shows no list of its own; the
        // choice lands after controller, and the bogus name stays in the path.
        EXPECT_FALSE(b.choose(2, "config"));
        EXPECT_EQ(b.path, pathOf("axis0.bogus.controller.config"));
    }
    {
        Browser b("axis0.controller");
        const auto before = b.path;
        // Functions, the nameless entry, an item index past the list's end and a list index past
        // the last list are all refused, leaving path and value as they were.
        EXPECT_FALSE(b.choose(0, "save_configuration"));
        EXPECT_FALSE(b.choose(0, ""));
        EXPECT_FALSE(b.model.choose(0, 100000));
        EXPECT_FALSE(b.model.choose(9, 0));
        EXPECT_EQ(b.path, before);
        EXPECT_EQ(b.value, Number::integer(0));
    }
}

TEST(OdriveBrowserModel, answersForAPathNoLongerChosenAreDropped)
{
    Browser b;
    const auto first = b.choose(0, "vbus_voltage");
    const auto second = b.choose(0, "ibus");
    ASSERT_TRUE(first && second);
    // The second choice gave a newer ticket, so the first answer is rejected and the read stays
    // pending until the second one arrives.
    EXPECT_FALSE(b.model.applyRead(first->ticket, Number::real(24.0)));
    EXPECT_EQ(b.model.valueText(), QString());
    EXPECT_TRUE(b.model.readPending());
    EXPECT_TRUE(b.model.applyRead(second->ticket, Number::real(0.5)));
    EXPECT_EQ(b.model.valueText(), QStringLiteral("0.5"));
    EXPECT_FALSE(b.model.readPending());

    // Leaving for an object while a read is under way: the answer no longer belongs anywhere.
    const auto third = b.choose(0, "vbus_voltage");
    ASSERT_TRUE(third);
    // Choosing an object ends the pending read, so the third ticket no longer matches anything.
    EXPECT_FALSE(b.choose(0, "axis0"));
    EXPECT_FALSE(b.model.readPending());
    EXPECT_FALSE(b.model.applyRead(third->ticket, Number::real(24.0)));
    EXPECT_EQ(b.model.valueText(), QString());

    // A read that failed leaves the field empty.
    const auto fourth = b.choose(0, "serial_number");
    ASSERT_TRUE(fourth);
    // A failed read still matches its ticket, so applyRead accepts it, but there is no number to
    // show.
    EXPECT_TRUE(b.model.applyRead(fourth->ticket, std::nullopt));
    EXPECT_EQ(b.model.valueText(), QString());
}

TEST(OdriveBrowserModel, enterWritesParsedNumbersOnlyWhenNoReadIsUnderWay)
{
    Browser b("axis0.controller.config.vel_limit");
    struct Case
    {
        const char *text;
        std::optional<Number> written;
    };
    // Surrounding spaces are trimmed, and "3" becomes an integer while "12.5" and "-2e1" become
    // reals. A comma separator, letters and empty text give no write. Each accepted write carries
    // the current path.
    const Case cases[] = {
        {"12.5", Number::real(12.5)}, {" 3 ", Number::integer(3)}, {"-2e1", Number::real(-20.0)},
        {"abc", std::nullopt},        {"1,5", std::nullopt},       {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto write = b.model.submit(QString::fromLatin1(c.text));
        ASSERT_EQ(write.has_value(), c.written.has_value());
        if (write) {
            EXPECT_EQ(write->value, *c.written);
            EXPECT_EQ(write->path, b.path);
        }
    }
    const auto read = b.choose(3, "vel_gain");
    ASSERT_TRUE(read);
    // The pending read for vel_gain blocks Enter; once its answer is applied, the same text is
    // written.
    EXPECT_FALSE(b.model.submit(QStringLiteral("12.5"))) << "Enter while the read is under way";
    b.model.applyRead(read->ticket, Number::real(0.25));
    EXPECT_TRUE(b.model.submit(QStringLiteral("12.5")));
}

TEST(OdriveBrowserModel, writeOutcomesAreToastedAndTheValueReadBackIsShown)
{
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "zh" : "en");
        Browser b("axis0.controller.config.vel_limit", chinese);
        const auto write = b.model.submit(QStringLiteral("12.5"));
        ASSERT_TRUE(write);
        // A reply is an error text and a read-back value: an empty error counts as success, and
        // the read-back value is shown.
        const auto ok = b.model.applyWrite(*write, {QString(), Number::real(12.5)});
        EXPECT_TRUE(ok.success);
        EXPECT_EQ(ok.text, chinese ? QStringLiteral("写入成功") : QStringLiteral("Update Success"));
        EXPECT_EQ(b.model.valueText(), QStringLiteral("12.5"));

        // A non-empty error is put after the localized failure prefix; in Chinese, the error text
        // itself is localized as well.
        const auto failed = b.model.applyWrite(*write, {QStringLiteral("read-only"), std::nullopt});
        EXPECT_FALSE(failed.success);
        EXPECT_EQ(failed.text, chinese ? QStringLiteral("写入失败: 只读") : QStringLiteral("Update Failed: read-only"));

        // The user moved on before the answer: the toast still comes, the field is the new one's.
        const auto read = b.choose(3, "vel_gain");
        ASSERT_TRUE(read);
        // The late write reply still reports success, but the field now belongs to the vel_gain
        // read, which is still pending, so it stays empty.
        EXPECT_TRUE(b.model.applyWrite(*write, {QString(), Number::real(7.0)}).success);
        EXPECT_EQ(b.model.valueText(), QString());
    }
}

} // namespace
