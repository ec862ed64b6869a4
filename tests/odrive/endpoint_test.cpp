// The type rules of the endpoint nodes and function calls, checked on the wire.
#include "odrive/endpoint.h"

#include "odrive/json_interface.h"
#include "odrive/odrive_test_support.h"

#include <gtest/gtest.h>

using rv::Endpoint;
using rv::Number;
using rv::test::bytes;
using rv::test::OdriveRig;

namespace {

// A small device: one property of each type the rules tell apart, an object and three functions.
constexpr const char *kDescription = R"([
  {"name":"f32","id":1,"type":"float","access":"rw"},
  {"name":"u8","id":2,"type":"uint8","access":"rw"},
  {"name":"i8","id":3,"type":"int8","access":"rw"},
  {"name":"flag","id":4,"type":"bool","access":"rw"},
  {"name":"u16","id":5,"type":"uint16","access":"rw"},
  {"name":"u32","id":6,"type":"uint32","access":"rw"},
  {"name":"i32","id":7,"type":"int32","access":"rw"},
  {"name":"u64","id":8,"type":"uint64","access":"r"},
  {"name":"i16","id":9,"type":"int16","access":"r"},
  {"name":"ref","id":10,"type":"endpoint_ref","access":"rw"},
  {"name":"obj","type":"object","members":[{"name":"inner","id":11,"type":"float","access":"r"}]},
  {"name":"noid","type":"float"},
  {"name":"save","id":20,"type":"function","inputs":[],"outputs":[{"name":"ok","id":21,"type":"bool","access":"r"}]},
  {"name":"mix","id":30,"type":"function",
   "inputs":[{"name":"n","id":31,"type":"int32","access":"rw"},{"name":"x","id":32,"type":"float","access":"rw"},
             {"name":"r","id":33,"type":"text","access":"rw"}],
   "outputs":[{"name":"v","id":34,"type":"float","access":"r"},{"name":"s","id":35,"type":"uint16","access":"r"},
              {"name":"skip","id":36,"type":"text","access":"r"}]},
  {"name":"wide","id":40,"type":"function","inputs":[],"outputs":[{"name":"big","id":41,"type":"uint64","access":"r"}]}
])";

// Builds the endpoint tree of kDescription on a fresh connected rig, so each Tree starts with an
// empty request log and a device that holds only what a case stores in it.
struct Tree
{
    Tree() : rig(OdriveRig::connected())
    {
        const auto array = rv::decodeInterfaceDescription(kDescription);
        EXPECT_TRUE(array);
        rv::populateFromJson(&rig->odrive, array.value(), root);
    }
    // Looks up a direct child of the root by name and dereferences it, so only names in
    // kDescription may be passed.
    Endpoint &at(const char *name) { return *root[QString::fromLatin1(name)]; }
    std::vector<rv::odrive_packet::Request> requests() const { return rig->device.requests(); }

    std::unique_ptr<OdriveRig> rig;
    // Declared after rig, so it is destroyed first, and the nodes built with &rig->odrive are gone
    // before that link is.
    Endpoint root{nullptr, 0, QString()};
};

} // namespace

TEST(EndpointTypes, integerReadsBySizeOfTheType)
{
    // A readable integer sends one request whose answerLength is the type's size. int8 still reads
    // as one unsigned byte (FF gives 255). uint64, int16, float, endpoint_ref, object and function
    // are refused with "Not an int".
    const struct
    {
        const char *name;
        QByteArray stored;
        int expectedSize; // 0: not readable as an integer
        std::int64_t expected;
    } cases[] = {
        {"u8", bytes({0xFF}), 1, 255},
        {"i8", bytes({0xFF}), 1, 255}, // one unsigned byte, even for int8
        {"flag", bytes({0x01}), 1, 1},
        {"u16", bytes({0xFF, 0xFF}), 2, 65535},
        {"u32", bytes({0x00, 0x00, 0x00, 0x80}), 4, 2147483648LL}, // unsigned, as the type says
        {"u32", bytes({0xFF, 0xFF, 0xFF, 0xFF}), 4, 4294967295LL},
        {"i32", bytes({0x2C, 0x01, 0x00, 0x00}), 4, 300},
        {"i32", bytes({0xFF, 0xFF, 0xFF, 0xFF}), 4, -1},
        {"u64", bytes({1, 0, 0, 0, 0, 0, 0, 0}), 0, 0},
        {"i16", bytes({1, 0}), 0, 0},
        {"f32", bytes({0, 0, 0x80, 0x3F}), 0, 0},
        {"ref", bytes({1, 0, 0, 0}), 0, 0},
        {"obj", QByteArray(), 0, 0},
        {"save", QByteArray(), 0, 0},
    };
    for (const auto &c : cases) {
        Tree tree;
        Endpoint &node = tree.at(c.name);
        // Stores the bytes the fake device answers with under this node's id.
        tree.rig->device.values[static_cast<std::uint16_t>(node.id())] = c.stored;
        const auto value = node.toInt();
        if (c.expectedSize == 0) {
            ASSERT_FALSE(value) << c.name;
            EXPECT_EQ(value.error(), "Not an int") << c.name;
            // A refusal is decided from the type alone, before anything goes on the wire.
            EXPECT_TRUE(tree.requests().empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(value.value(), c.expected) << c.name;
        ASSERT_EQ(tree.requests().size(), 1u) << c.name;
        EXPECT_EQ(tree.requests()[0].answerLength, c.expectedSize) << c.name;
    }
}

TEST(EndpointTypes, onlyFloatPropertiesReadAsFloats)
{
    Tree tree;
    tree.rig->device.setFloat(1, -2.25f);
    const auto value = tree.at("f32").toFloat();
    ASSERT_TRUE(value);
    // -2.25 is exact in float32, so the double compares exactly.
    EXPECT_EQ(value.value(), -2.25);
    ASSERT_EQ(tree.requests().size(), 1u);

    for (const char *name : {"i32", "obj", "noid", "save", "u64"}) {
        const auto r = tree.at(name).toFloat();
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "Not a float") << name;
    }
    // A property with no id in the description gets kNoId and is not readable as a float.
    EXPECT_EQ(tree.at("noid").id(), Endpoint::kNoId);
    // The five refused reads added no request, leaving the one for f32.
    EXPECT_EQ(tree.requests().size(), 1u);
}

TEST(EndpointTypes, writesGoOnlyWhereTheTypeAllows)
{
    const struct
    {
        const char *name;
        bool asFloat;
        bool sent;
    } cases[] = {
        {"f32", true, true},   {"i32", true, false}, {"u8", true, false},  {"obj", true, false},
        {"i32", false, true},  {"u8", false, true},  {"flag", false, true}, {"u64", false, true}, // 4 bytes anyway
        {"i16", false, true},  {"f32", false, false}, {"save", false, false}, {"noid", true, false},
        {"ref", false, true}, // "endpoint_ref" contains "int"
        {"ref", true, false},
    };
    for (const auto &c : cases) {
        Tree tree;
        const Endpoint &node = tree.at(c.name);
        if (c.asFloat)
            node.setF(1.5);
        else
            node.setI(300);
        const auto requests = tree.requests();
        ASSERT_EQ(requests.size(), c.sent ? 1u : 0u) << c.name << (c.asFloat ? " setF" : " setI");
        if (!c.sent)
            continue;
        EXPECT_EQ(requests[0].endpointId, node.id());
        EXPECT_EQ(requests[0].payload, c.asFloat ? bytes({0, 0, 0xC0, 0x3F}) : bytes({0x2C, 0x01, 0, 0})) << c.name;
    }
}

TEST(EndpointFunctions, aCallWritesInputsTriggersThenReadsOutputsInOrder)
{
    Tree tree;
    tree.rig->device.setFloat(34, 0.5f);
    tree.rig->device.values[35] = bytes({0x00, 0x80});
    // The third argument matches the text input, which is skipped, so it is never sent.
    const auto results = tree.at("mix").callFunction({Number::integer(-2), Number::real(2.5), Number::integer(9)});
    ASSERT_TRUE(results) << results.error().toStdString();
    // The uint16 output reads unsigned, as its type says.
    EXPECT_EQ(results.value(), (std::vector<Number>{Number::real(0.5), Number::integer(32768)}));

    const auto requests = tree.requests();
    // The five requests are inputs 31 and 32, the trigger on 30 (no ack, answerLength 64), then
    // outputs 34 and 35. The text output 36 is skipped. -2 goes out as FE FF FF FF and 2.5f as 00
    // 00 20 40. Bytes 00 80 give 32768.
    ASSERT_EQ(requests.size(), 5u); // the input and the output of another type are skipped
    EXPECT_EQ(requests[0].endpointId, 31);
    EXPECT_EQ(requests[0].payload, bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(requests[1].endpointId, 32);
    EXPECT_EQ(requests[1].payload, bytes({0, 0, 0x20, 0x40}));
    EXPECT_EQ(requests[2].endpointId, 30);
    EXPECT_FALSE(requests[2].ackRequested);
    EXPECT_EQ(requests[2].answerLength, 64);
    EXPECT_EQ(requests[3].endpointId, 34);
    EXPECT_TRUE(requests[3].ackRequested);
    EXPECT_EQ(requests[4].endpointId, 35);
    EXPECT_EQ(requests[4].answerLength, 2);
    // The function itself is triggered exactly once.
    EXPECT_EQ(tree.rig->device.calls, std::vector<std::uint16_t>{30});
}

TEST(EndpointFunctions, aFunctionWithOnlyABoolResult)
{
    Tree tree;
    tree.rig->device.values[21] = bytes({1});
    const auto results = tree.at("save").callFunction({});
    ASSERT_TRUE(results);
    // A bool output comes back as integer 1 after a one-byte read.
    EXPECT_EQ(results.value(), std::vector<Number>{Number::integer(1)});
    const auto requests = tree.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].endpointId, 20);
    EXPECT_EQ(requests[1].endpointId, 21);
    EXPECT_EQ(requests[1].answerLength, 1);
}

TEST(EndpointFunctions, argumentsAreCheckedBeforeAnythingIsSent)
{
    const struct
    {
        const char *what;
        const char *name;
        Endpoint::Arguments arguments;
        QString error;
    } cases[] = {
        {"one argument too few", "mix", {Number::integer(1), Number::real(1)}, "Not a function"},
        {"one argument too many", "save", {Number::integer(1)}, "Not a function"},
        {"not a function", "f32", {}, "Not a function"},
        {"an object", "obj", {}, "Not a function"},
        {"a real for an integer input", "mix", {Number::real(1.5), Number::real(1), Number::integer(0)}, "Not an int"},
    };
    for (const auto &c : cases) {
        Tree tree;
        const auto r = tree.at(c.name).callFunction(c.arguments);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
        EXPECT_TRUE(tree.requests().empty()) << c.what;
    }
}

TEST(EndpointFunctions, anIntegerForAFloatInputIsWidened)
{
    Tree tree;
    const auto r = tree.at("mix").callFunction({Number::integer(1), Number::integer(3), Number::integer(0)});
    ASSERT_TRUE(r);
    ASSERT_GE(tree.requests().size(), 2u);
    // Request 1 is the float input x; integer 3 is sent as 3.0f, which is 00 00 40 40.
    EXPECT_EQ(tree.requests()[1].payload, bytes({0, 0, 0x40, 0x40}));
}

TEST(EndpointFunctions, anUnreadableResultFailsTheCallAfterTheTrigger)
{
    Tree tree;
    // The uint64 output cannot be read, so the call fails; the trigger on 40 has already been sent
    // by then.
    const auto r = tree.at("wide").callFunction({});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Not an int");
    EXPECT_EQ(tree.rig->device.calls, std::vector<std::uint16_t>{40});
}

TEST(EndpointFunctions, wireFailuresReadAsZeroAndDoNotFailTheCall)
{
    Tree tree;
    // With the link down, reads yield zero values instead of errors, so the call still succeeds
    // with the bool output as 0.
    tree.rig->odrive.disconnect();
    rv::test::LogCapture log;
    const auto r = tree.at("save").callFunction({});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value(), std::vector<Number>{Number::integer(0)});
    // The trigger's request line, the read's line; the read's request failed as the trigger's
    // did, and is counted rather than logged twice.
    EXPECT_EQ(log.lines().size(), 3);
}
