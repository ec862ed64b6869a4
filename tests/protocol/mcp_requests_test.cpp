/*
 * Pins the byte layout of the MCP request builders: the command word with its sequence nibble,
 * user commands with their 0x01 0x01 prefix, config writes whose value width depends on the id,
 * and data-element values encoded by the type held in bits 3 to 5 of their id. Map-based builders
 * are checked to keep the maps' own iteration order. The text helpers used in log lines are
 * covered at the end.
 */
#include "protocol/mcp_requests.h"

#include "protocol/protocol_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rv;
using rv::test::bytes;

namespace {

// Copies the float's bit pattern into an integer and emits it least significant byte first, giving
// the little-endian IEEE bytes that the builders are expected to write.
QByteArray floatBytes(float f)
{
    quint32 u;
    std::memcpy(&u, &f, 4);
    return bytes({int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int(u >> 24)});
}

// An id of the given type (bits 3-5) for motor 1.
int idOfType(int type, int element = 5)
{
    // For example, type 2 with element 5 gives (5 << 6) | (2 << 3) | 1 = 337, which is 0x151.
    return (element << 6) | (type << 3) | 1;
}

} // namespace

TEST(McpRequests, getDataElementsCarriesTheSequenceInTheHighNibble)
{
    // Sequence 3 lands in the high nibble of the second byte (0x30), and the element ids follow
    // unchanged.
    EXPECT_EQ(mcp::getDataElements(bytes({73, 0, 25, 0}), 3), bytes({0x11, 0x30, 0x49, 0x00, 0x19, 0x00}));
    EXPECT_EQ(mcp::getDataElements({}, 15), bytes({0x11, 0xF0}));
    // 16 << 4 is 256, which does not fit in 8 bits and wraps to 0x00.
    EXPECT_EQ(mcp::getDataElements({}, 16), bytes({0x11, 0x00})); // truncated to 8 bits
}

TEST(McpRequests, startStopAndFaultAckHaveNoPayloadAndSequenceZero)
{
    EXPECT_EQ(mcp::startMotor(), bytes({0x19, 0x00}));
    EXPECT_EQ(mcp::stopMotor(), bytes({0x21, 0x00}));
    EXPECT_EQ(mcp::faultAck(), bytes({0x39, 0x00}));
}

TEST(McpRequests, userCommandsUse0x01TwiceThenTheirId)
{
    EXPECT_EQ(mcp::userCmd(2, {}), bytes({0x01, 0x01, 0x02}));
    EXPECT_EQ(mcp::userCmd(6, bytes({1, 0})), bytes({0x01, 0x01, 0x06, 0x01, 0x00}));
    // 177 is written as the single byte 0xB1.
    EXPECT_EQ(mcp::userCmd(177, {}), bytes({0x01, 0x01, 0xB1}));
    // Each id takes one byte, so 300 is written as 300 & 0xFF = 44.
    EXPECT_EQ(mcp::userGetConfigsData({1, 2, 300}), bytes({1, 2, 300 & 0xFF}));
}

TEST(McpRequests, userSetConfigsWritesIntegersUpTo127AndFloatsAbove)
{
    const mcp::ConfigMap items{{0, Number::integer(21)}, {128, Number::real(0.1)}};
    // Id 0 takes the integer 21 as four little-endian bytes (15 00 00 00). Id 128 is above 127, so
    // its value follows as a 4-byte float.
    EXPECT_EQ(mcp::userSetConfigsData(items), bytes({0x00, 0x15, 0x00, 0x00, 0x00, 0x80}) + floatBytes(0.1f));
    EXPECT_EQ(floatBytes(0.1f), bytes({0xCD, 0xCC, 0xCC, 0x3D}));
}

TEST(McpRequests, userSetConfigsTruncatesRealsTowardZeroForIntegerIds)
{
    struct Case
    {
        Number value;
        QByteArray expected;
    };
    // Reals are truncated toward zero: 2.7 becomes 2 and -1.9 becomes -1, which is FF FF FF FF.
    // Negative integers are written in two's complement.
    const Case cases[] = {
        {Number::real(2.7), bytes({2, 0, 0, 0})},
        {Number::real(-1.9), bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {Number::integer(-2), bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {Number::integer(0x12345678), bytes({0x78, 0x56, 0x34, 0x12})},
    };
    for (const Case &c : cases) {
        const mcp::ConfigMap items{{127, c.value}};
        EXPECT_EQ(mcp::userSetConfigsData(items), bytes({127}) + c.expected) << qPrintable(c.value.toText());
    }
    const mcp::ConfigMap integerAsFloat{{200, Number::integer(3)}};
    // An integer for an id above 127 is still written as a float, here 3.0f.
    EXPECT_EQ(mcp::userSetConfigsData(integerAsFloat), bytes({200}) + floatBytes(3.0f));
}

TEST(McpRequests, userSetConfigsKeepsMapOrder)
{
    const mcp::ConfigMap items{{32, Number::integer(1)}, {30, Number::integer(2)}};
    // Id 32 comes before id 30, so the output follows the map's order and is not sorted by id.
    EXPECT_EQ(mcp::userSetConfigsData(items), bytes({32, 1, 0, 0, 0, 30, 2, 0, 0, 0}));
}

TEST(McpRequests, setDataElementsEncodesEachValueByItsIdType)
{
    const int id16 = idOfType(2);
    // Header 0x09 plus sequence 0, then the id as two little-endian bytes, then a type-2 value
    // written as a 16-bit integer.
    EXPECT_EQ(mcp::setDataElements({{id16, Number::integer(-2)}}, 0),
              bytes({0x09, 0x00, id16 & 0xFF, id16 >> 8, 0xFE, 0xFF}));

    struct Case
    {
        int type;
        mcp::ElementValue value;
        QByteArray expected;
    };
    // Widths by type: 1 is one byte (0x1FF keeps 0xFF), 2 is two bytes, and 3 is four bytes, with
    // numeric text parsed first. Type 4 is text with one byte per code point plus a terminating 0.
    // Type 5 is a two-byte length followed by the raw bytes. Types 0, 6 and 7 produce nothing.
    const Case cases[] = {
        {1, Number::integer(0x1FF), bytes({0xFF})},
        {2, Number::real(-2.9), bytes({0xFE, 0xFF})},
        {3, Number::integer(600), bytes({0x58, 0x02, 0x00, 0x00})},
        {3, Number::integer(-1), bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {3, QStringLiteral("7"), bytes({7, 0, 0, 0})},
        {4, QStringLiteral("ab"), bytes({'a', 'b', 0})},
        {4, QString(QChar(0x4E2D)), bytes({0x2D, 0})}, // low 8 bits of the code point
        {4, QString::fromUcs4(U"a\U0001F642b"), bytes({'a', 0x42, 'b', 0})}, // one byte per code point
        {4, Number::integer(12), bytes({'1', '2', 0})},
        {5, bytes({1, 2, 3}), bytes({3, 0, 1, 2, 3})},
        {5, QByteArray(), bytes({0, 0})},
        {0, Number::integer(9), QByteArray()},
        {6, Number::integer(9), QByteArray()},
        {7, Number::integer(9), QByteArray()},
    };
    for (const Case &c : cases) {
        const int id = idOfType(c.type);
        EXPECT_EQ(mcp::encodeElementValue(id, c.value), c.expected) << "type " << c.type;
    }
    // 0x29 is binary 101001, so bits 3 to 5 read 101, which is 5.
    EXPECT_EQ(mcp::elementType(0x29), 5);
}

TEST(McpRequests, setDataElementsWalksTheMapInInsertionOrder)
{
    // a = (9 << 6) | 8 | 1 = 585 and b = (2 << 6) | 8 | 1 = 137. Both are type 1, so each value
    // takes one byte.
    const int a = idOfType(1, 9), b = idOfType(1, 2);
    const mcp::ElementMap m{{a, Number::integer(1)}, {b, Number::integer(2)}};
    EXPECT_EQ(mcp::setDataElements(m, 2), bytes({0x09, 0x20, a & 0xFF, a >> 8, 1, b & 0xFF, b >> 8, 2}));
}

TEST(McpRequests, logTextsOfMapsAndLists)
{
    EXPECT_EQ(mcp::configMapText({{0, Number::integer(21)}, {128, Number::real(0.1)}}), "{0: 21, 128: 0.1}");
    EXPECT_EQ(mcp::elementMapText({{73, Number::integer(10)}, {105, QStringLiteral("x")}}), "{73: 10, 105: x}");
    EXPECT_EQ(mcp::intListText({1, 2}), "[1, 2]");
    EXPECT_EQ(mcp::intListText({}), "[]");
}
