// Fetching the interface description from endpoint 0 and building the endpoint tree from it.
#include "odrive/json_interface.h"

#include "odrive/crc.h"
#include "odrive/odrive_test_support.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using rv::Endpoint;
using rv::test::bytes;
using rv::test::LogCapture;
using rv::test::OdriveRig;

namespace {

// The offsets the host asked for, in order.
std::vector<std::uint32_t> requestedOffsets(const rv::test::FakeOdriveDevice &device)
{
    // Every request must be an endpoint 0 read asking for 64 bytes, with trailer 1, the protocol
    // version the device checks on endpoint 0. A payload of any size other than four is still
    // checked but adds no offset.
    std::vector<std::uint32_t> offsets;
    for (const auto &r : device.requests()) {
        EXPECT_EQ(r.endpointId, 0);
        EXPECT_TRUE(r.ackRequested);
        EXPECT_EQ(r.answerLength, 64);
        EXPECT_EQ(r.trailer, 1);
        if (r.payload.size() == 4)
            offsets.push_back(qFromLittleEndian<std::uint32_t>(r.payload.constData()));
    }
    return offsets;
}

// A node without children counts as one leaf, so a root with no children gives 1; otherwise the
// leaves of all children are summed.
int leafCount(const Endpoint &node)
{
    if (!node.hasChildren())
        return 1;
    int n = 0;
    for (const auto &[name, child] : node.children())
        n += leafCount(*child);
    return n;
}

// The tree as text: name(id) for each child, members in braces.
QString render(const Endpoint &node)
{
    // Children come in the order children() yields them, each as name(id), then '<' before each
    // input id and '>' before each output id, then its own children in braces, for example
    // "f(2)<3<4>5 z(6)". The root's own name and id are never printed.
    QStringList parts;
    for (const auto &[name, child] : node.children()) {
        QString part = name + QLatin1Char('(') + QString::number(child->id()) + QLatin1Char(')');
        for (const auto &in : child->inputs())
            part += QStringLiteral("<") + QString::number(in->id());
        for (const auto &out : child->outputs())
            part += QStringLiteral(">") + QString::number(out->id());
        if (child->hasChildren())
            part += QLatin1Char('{') + render(*child) + QLatin1Char('}');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

QString treeOf(const char *json)
{
    // Goes straight from JSON text to a tree with no device and no fetch, so only
    // decodeInterfaceDescription and populateFromJson are exercised.
    const auto array = rv::decodeInterfaceDescription(QByteArray(json));
    EXPECT_TRUE(array) << array.error().toStdString();
    Endpoint root(nullptr, 0, QString());
    rv::populateFromJson(nullptr, array.value(), root);
    return render(root);
}

} // namespace

TEST(JsonInterfaceFetch, theRealDescriptionInChunksOfEverySize)
{
    const QByteArray description = rv::test::fixtureDescription();
    ASSERT_FALSE(description.isEmpty());
    // 30 splits the description into many small chunks, 61 is the device's default and 62 is the
    // most one answer can carry.
    for (const int chunk : {30, 61, 62}) {
        auto rig = OdriveRig::connected();
        rig->device.description = description;
        rig->device.chunkSize = chunk;

        auto result = rv::getJsonInterface(rig->odrive);
        ASSERT_TRUE(result) << result.error().toStdString();

        // Each request asks from where the data so far ends; the last one gets no data.
        const auto offsets = requestedOffsets(rig->device);
        // Whole chunks rounded up, plus one request that gets the empty answer. For a 100-byte
        // description in chunks of 30 that is four data requests at 0, 30, 60 and 90, then one at
        // 100, because the expected offset is capped at the size.
        const std::size_t expectedRequests = (description.size() + chunk - 1) / chunk + 1;
        ASSERT_EQ(offsets.size(), expectedRequests) << "chunks of " << chunk;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            ASSERT_EQ(offsets[i], std::min<std::uint32_t>(i * chunk, description.size())) << "chunks of " << chunk;

        // After the fetch the connection holds the CRC of the description it received.
        EXPECT_EQ(rig->odrive.jsonCrc(), 0xC1A0);
        const Endpoint &root = *result.value().root;
        EXPECT_EQ(root.id(), 0);
        EXPECT_TRUE(root.type().isEmpty());
        EXPECT_EQ(leafCount(root), 763);
        // One decoded JSON entry per top-level child.
        EXPECT_EQ(result.value().json.size(), static_cast<qsizetype>(root.children().size()));
    }
}

TEST(JsonInterfaceFetch, aDescriptionEndingOnAChunkBoundaryEndsWithTheEmptyAnswer)
{
    QByteArray description = R"([{"name":"vbus_voltage","id":2,"type":"float","access":"r"}])";
    // Spaces, still valid JSON, pad the text to exactly two full 62-byte chunks, so no data answer
    // is short and only the third, empty answer can end the fetch.
    description = description.leftJustified(2 * 62, ' ');
    ASSERT_EQ(description.size(), 124);

    auto rig = OdriveRig::connected();
    rig->device.description = description;
    rig->device.chunkSize = 62;
    const auto result = rv::getJsonInterface(rig->odrive);
    ASSERT_TRUE(result) << result.error().toStdString();
    EXPECT_EQ(requestedOffsets(rig->device), (std::vector<std::uint32_t>{0, 62, 124}));
    EXPECT_EQ(render(*result.value().root), "vbus_voltage(2)");
}

TEST(JsonInterfaceFetch, laterRequestsCarryTheDescriptionsCrc)
{
    auto rig = OdriveRig::connected();
    rig->device.description = rv::test::fixtureDescription();
    // Zeroed so the test shows the fetch sets the CRC itself. Had it stayed 0, the device would
    // drop the read below and leave no answer, and the read would time out.
    rig->odrive.setJsonCrc(0);
    auto result = rv::getJsonInterface(rig->odrive);
    ASSERT_TRUE(result);

    // The device only answers requests that carry its description's CRC.
    Endpoint *vbus = result.value().root->descendant({"vbus_voltage"});
    ASSERT_TRUE(vbus);
    rig->device.setFloat(static_cast<std::uint16_t>(vbus->id()), 24.5f);
    const auto value = vbus->toFloat();
    ASSERT_TRUE(value);
    EXPECT_EQ(value.value(), 24.5);
    // The last request sent is the read of vbus_voltage, so its trailer must be the CRC taken from
    // the fetched description.
    EXPECT_EQ(rig->device.requests().back().trailer, 0xC1A0);
}

TEST(JsonInterfaceFetch, theRealTreeHasBothAxesAndItsFunctions)
{
    auto rig = OdriveRig::connected();
    rig->device.description = rv::test::fixtureDescription();
    auto result = rv::getJsonInterface(rig->odrive);
    ASSERT_TRUE(result);
    Endpoint &root = *result.value().root;

    for (const char *axis : {"axis0", "axis1"}) {
        Endpoint *node = root[QString::fromLatin1(axis)];
        ASSERT_TRUE(node) << axis;
        // Containers carry no id of their own.
        EXPECT_EQ(node->id(), Endpoint::kNoId);
        EXPECT_EQ(node->type(), "object");
        Endpoint *vel = node->descendant({"controller", "input_vel"});
        ASSERT_TRUE(vel) << axis;
        EXPECT_EQ(vel->type(), "float");
        EXPECT_NE(vel->id(), Endpoint::kNoId);
    }
    // Each axis has its own endpoint ids, so the same path under the two axes must not share one.
    EXPECT_NE(root.descendant({"axis0", "controller", "input_vel"})->id(),
              root.descendant({"axis1", "controller", "input_vel"})->id());
    EXPECT_EQ(root.descendant({"axis0", "nothing"}), nullptr);
    // An empty path names the node it starts from.
    EXPECT_EQ(root.descendant({}), &root);

    // Top-level order is the description's, not alphabetical.
    const auto names = root.children().keys();
    ASSERT_GE(names.size(), 3u);
    // The first top-level entry of the fixture has an empty name.
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[1], "error");
    EXPECT_EQ(names[2], "vbus_voltage");

    const Endpoint *testFunction = root["test_function"];
    ASSERT_TRUE(testFunction);
    EXPECT_EQ(testFunction->type(), "function");
    // A function's parameters are held as inputs and outputs, each with its own type.
    ASSERT_EQ(testFunction->inputs().size(), 1u);
    EXPECT_EQ(testFunction->inputs()[0]->type(), "int32");
    ASSERT_EQ(testFunction->outputs().size(), 1u);
    const Endpoint *save = root["save_configuration"];
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->inputs().empty());
    ASSERT_EQ(save->outputs().size(), 1u);
    EXPECT_EQ(save->outputs()[0]->type(), "bool");
}

TEST(JsonInterfaceFetch, failuresAreLoggedAndReturned)
{
    const struct
    {
        const char *what;
        QByteArray description;
        std::function<void(rv::test::FakeOdriveDevice &)> fault;
        QString error; // how the failure's text starts
        QString detail; // and what else it says
    } cases[] = {
        {"not a list", R"({"name":"a"})", nullptr, "Exception: interface description is not a list", ""},
        {"cut short by a broken answer", R"([{"name":"a","type":"float","id":5}])",
         [](auto &d) {
             // With 10-byte chunks the description needs several answers. The first is left as the
             // device makes it (nullopt), and the second is replaced by a single byte, so the
             // decoder fails on the text gathered.
             d.chunkSize = 10;
             d.answerOverrides = {std::nullopt, bytes({0x82})};
         },
         "Exception: ", " at offset "}, // the decoder's own words for the truncated text
        {"the device stops answering", R"([{"name":"a","type":"float","id":5}])",
         [](auto &d) {
             d.chunkSize = 10;
             // The first IN transfer succeeds and the second returns -7, which errorName reports
             // as LIBUSB_ERROR_TIMEOUT; the error text carries the raw code.
             d.inResults = {0, -7};
         },
         "Exception: Exception encountered while sending/receiving USB data(ret=-7)", ""},
    };
    for (const auto &c : cases) {
        auto rig = OdriveRig::connected();
        rig->device.description = c.description;
        if (c.fault)
            c.fault(rig->device);
        LogCapture log;
        const auto result = rv::getJsonInterface(rig->odrive);
        ASSERT_FALSE(result) << c.what;
        EXPECT_TRUE(result.error().startsWith(c.error)) << c.what << ": " << result.error().toStdString();
        EXPECT_TRUE(result.error().contains(c.detail)) << c.what << ": " << result.error().toStdString();
        // Exactly one log line mentions JSON: the error-level line, carrying the same text the
        // call returns.
        EXPECT_EQ(log.lines().filter("JSON"),
                  QStringList{"E:Exception encountered while retrieving JSON data, error: " + result.error()})
            << c.what;
    }
}

TEST(JsonInterfaceFetch, aDescriptionThatNeverEndsIsGivenUp)
{
    auto rig = OdriveRig::connected();
    rig->device.description = R"([{"name":"a","type":"float","id":5},)";
    rig->device.endlessDescription = true;
    LogCapture log;
    const auto result = rv::getJsonInterface(rig->odrive);
    ASSERT_FALSE(result);
    // The fetch stops once the text passes the limit instead of waiting for an end the device
    // never sends.
    EXPECT_EQ(result.error(), "Exception: interface description exceeds 1048576 bytes");
    const auto requests = rig->device.packets.size();
    // With the default 61-byte chunks, 1048576 / 61 = 17189 answers give 1048529 bytes, still
    // within the limit. The next answer brings the total to 1048590 and ends the fetch, so 17190
    // packets are sent.
    EXPECT_EQ(requests, static_cast<std::size_t>(rv::kMaxInterfaceDescriptionBytes / 61 + 1));
}

TEST(JsonInterfaceFetch, anInterruptionStopsTheFetchAtTheNextChunk)
{
    // Closing the program mid-fetch must not wait for the rest of a long description.
    auto rig = OdriveRig::connected();
    rig->device.description = R"([{"name":"a","type":"float","id":5},)";
    rig->device.endlessDescription = true;
    LogCapture log;
    int asked = 0;
    // The check returns true on its fourth call, and only three requests have gone out, so it is
    // asked before each request and the fourth request is never sent.
    const auto result = rv::getJsonInterface(rig->odrive, [&] { return ++asked > 3; });
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().startsWith(QStringLiteral("Exception: interrupted"))) << result.error().toStdString();
    EXPECT_EQ(rig->device.packets.size(), 3u);
}

TEST(JsonInterfaceFetch, bytesAreCharactersNotUtf8)
{
    // 0xE9 is é in Latin-1 (invalid alone in UTF-8); C3 A9, é in UTF-8, is two characters here.
    QByteArray description = R"([{"name":"caf)";
    // A lone 0xE9 byte, which on its own is not valid UTF-8.
    description += '\xE9';
    description += R"(","type":"float","id":1},{"name":"caf)";
    description += "\xC3\xA9";
    description += R"(","type":"float","id":2}])";
    auto rig = OdriveRig::connected();
    rig->device.description = description;
    auto result = rv::getJsonInterface(rig->odrive);
    ASSERT_TRUE(result) << result.error().toStdString();
    // Each byte became one character: the single byte gives é, and the two-byte UTF-8 sequence
    // gives two characters.
    EXPECT_EQ(result.value().root->children().keys(),
              (std::vector<QString>{QStringLiteral("caf\u00E9"), QStringLiteral("caf\u00C3\u00A9")}));
    // The CRC is taken over the raw bytes, not over re-encoded text.
    EXPECT_EQ(rig->odrive.jsonCrc(), rv::Crc::crc16(description));
}

TEST(EndpointTreeBuilding, aDuplicateNameKeepsTheFirstPlaceWithTheLaterNode)
{
    // The second "b" replaces the first node, so b renders as the object with its member c, but it
    // keeps the first b's place ahead of a.
    EXPECT_EQ(treeOf(R"([{"name":"b","type":"float","id":1},
                         {"name":"a","type":"float","id":2},
                         {"name":"b","type":"object","members":[{"name":"c","type":"bool","id":3}]}])"),
              "b(-1){c(3)} a(2)");
}

TEST(EndpointTreeBuilding, aMalformedEntryEndsOnlyItsOwnList)
{
    const struct
    {
        const char *what;
        const char *json;
        const char *tree;
    } cases[] = {
        {"an entry without an id is an object-like node", R"([{"name":"a","type":"object"}])", "a(-1)"},
        {"name not a text", R"([{"name":"a","type":"float","id":1},{"name":7,"type":"float","id":2},
                                 {"name":"c","type":"float","id":3}])",
         "a(1)"},
        {"type missing", R"([{"name":"a","type":"float","id":1},{"name":"b","id":2},{"name":"c","type":"float","id":3}])",
         "a(1)"},
        {"not an object", R"([{"name":"a","type":"float","id":1},5,{"name":"c","type":"float","id":3}])", "a(1)"},
        {"an id that is no integer", R"([{"name":"a","type":"float","id":1.5},{"name":"c","type":"float","id":3}])", ""},
        {"an id given as text", R"([{"name":"a","type":"float","id":"1"},{"name":"c","type":"float","id":3}])", ""},
        {"access not a text", R"([{"name":"a","type":"float","id":1,"access":1},{"name":"c","type":"float","id":3}])", ""},
        {"an id above 0x7FFF (cut to 16 bits it sets the answer bit)",
         R"([{"name":"a","type":"float","id":1},{"name":"b","type":"float","id":32768},{"name":"c","type":"float","id":3}])",
         "a(1)"},
        {"an id that would wrap onto endpoint 5",
         R"([{"name":"a","type":"float","id":1},{"name":"b","type":"float","id":65541},{"name":"c","type":"float","id":3}])",
         "a(1)"},
        {"a negative id", R"([{"name":"a","type":"float","id":-2},{"name":"c","type":"float","id":3}])", ""},
        {"the largest id is still an id", R"([{"name":"a","type":"float","id":32767},{"name":"c","type":"float","id":0}])",
         "a(32767) c(0)"},
        {"an input id above 0x7FFF ends the function's entry", R"([{"name":"f","type":"function","id":2,
              "inputs":[{"name":"i","id":40000,"type":"int32","access":"rw"}],"outputs":[]},
              {"name":"z","type":"float","id":4}])",
         "f(2)"},
        {"a function without inputs stays, the rest of its list goes, the enclosing list goes on",
         R"([{"name":"o","type":"object","members":[
                {"name":"x","type":"float","id":1},
                {"name":"f","type":"function","id":2,"outputs":[]},
                {"name":"y","type":"float","id":3}]},
             {"name":"z","type":"float","id":4}])",
         "o(-1){x(1) f(2)} z(4)"},
        {"a function without outputs keeps its inputs", R"([{"name":"f","type":"function","id":2,
              "inputs":[{"name":"i","id":3,"type":"int32","access":"rw"}]},{"name":"z","type":"float","id":4}])",
         "f(2)<3"},
        {"an input without an integer id ends the function's entry", R"([{"name":"f","type":"function","id":2,
              "inputs":[{"name":"i","id":3,"type":"int32","access":"rw"},{"name":"j","type":"int32","access":"rw"},
                        {"name":"k","id":5,"type":"int32","access":"rw"}],
              "outputs":[]},{"name":"z","type":"float","id":4}])",
         "f(2)<3"},
        {"an output without access", R"([{"name":"f","type":"function","id":2,"inputs":[],
              "outputs":[{"name":"r","id":3,"type":"bool"}]},{"name":"z","type":"float","id":4}])",
         "f(2)"},
        {"a well-formed function", R"([{"name":"f","type":"function","id":2,
              "inputs":[{"name":"i","id":3,"type":"int32","access":"rw"},{"name":"j","id":4,"type":"float","access":"rw"}],
              "outputs":[{"name":"r","id":5,"type":"bool","access":"r"}]},{"name":"z","type":"float","id":6}])",
         "f(2)<3<4>5 z(6)"},
        {"members that are no list", R"([{"name":"o","type":"object","members":{}},{"name":"z","type":"float","id":4}])",
         "o(-1)"},
        {"a malformed member ends the members only", R"([{"name":"o","type":"object","members":[
                {"name":"x","type":"float","id":1},{"type":"float","id":2},{"name":"y","type":"float","id":3}]},
             {"name":"z","type":"float","id":4}])",
         "o(-1){x(1)} z(4)"},
    };
    // A bad entry drops itself and every later entry of the same list, while earlier entries stay;
    // an empty expected tree means the first entry itself was bad. A list nested in an entry fails
    // on its own, and the list around it goes on.
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(c.json), QString::fromLatin1(c.tree)) << c.what;
}
