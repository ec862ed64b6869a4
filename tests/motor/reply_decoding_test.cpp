/*
 * Tests the byte-level decoders for parameter, manufacture and runtime replies. Test replies are
 * built with little-endian helpers. The parameter and runtime decoders read fixed-width values on
 * ASPEP, and a flag byte plus four bytes per value on USB. Those replies end in a status byte.
 * Each decoder takes the expected ids in order and returns the values with an error text.
 * complete() is false when bytes run out, and the values decoded up to that point are kept.
 */
#include "motor/parameter_set.h"
#include "motor/reply_decoding.h"
#include "motor/runtime_registers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using rv::Number;

namespace {

// Writes the least significant byte first, so 300 (0x12C) becomes 2C 01 00 00.
void appendLe32(QByteArray &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The cast keeps the two's complement bits, so -1 goes out as FF FF FF FF.
void appendInt32(QByteArray &out, std::int32_t v)
{
    appendLe32(out, static_cast<std::uint32_t>(v));
}

// bit_cast copies the float's bit pattern unchanged, with no numeric conversion.
void appendFloat(QByteArray &out, float f)
{
    appendLe32(out, std::bit_cast<std::uint32_t>(f));
}

// The values the motor answers for the whole set: integers for ids below 128, floats above.
rv::ParameterSet motorValues()
{
    // Starts from the defaults so every id is present, then overwrites a few with edge values such
    // as the int32 maximum and negatives.
    auto set = rv::defaultParameters();
    set.insert(0, Number::integer(14));
    set.insert(30, Number::integer(2147483647));
    set.insert(20, Number::integer(-123456));
    set.insert(131, Number::real(0.091));
    set.insert(133, Number::real(10.0));
    set.insert(262, Number::real(-10.0));
    return set;
}

QByteArray aspepReply(const rv::ParameterSet &set)
{
    QByteArray reply;
    // Walks the set in its own order, the same order parameterIds() returns, which the decoder
    // relies on to match bytes to ids.
    for (const auto &[id, value] : set) {
        if (id < 128)
            appendInt32(reply, static_cast<std::int32_t>(value.toInt()));
        else
            appendFloat(reply, static_cast<float>(value.toDouble()));
    }
    reply.append('\0'); // status
    return reply;
}

std::vector<int> parameterIds()
{
    return rv::defaultParameters().keys();
}

TEST(ParameterReply, aspepReplyOf417BytesDecodesEveryParameterInOrder)
{
    const auto sent = motorValues();
    const QByteArray reply = aspepReply(sent);
    // 417 bytes = 104 values of four bytes each plus the status byte.
    ASSERT_EQ(reply.size(), 417);

    // false selects the ASPEP layout, where each value's width comes from its id range and no flag
    // byte is read.
    const auto decoded = rv::decodeParameterReply(parameterIds(), reply, false);
    ASSERT_TRUE(decoded.complete()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.values.keys(), parameterIds());
    EXPECT_EQ(*decoded.values.get(0), Number::integer(14));
    EXPECT_EQ(*decoded.values.get(30), Number::integer(2147483647));
    EXPECT_EQ(*decoded.values.get(20), Number::integer(-123456));
    // floats are widened, not rounded back to the decimal the motor was given
    EXPECT_EQ(*decoded.values.get(131), Number::real(0.09099999815225601));
    EXPECT_EQ(decoded.values.get(131)->toText(), QStringLiteral("0.09099999815225601"));
    EXPECT_EQ(*decoded.values.get(133), Number::real(10.0));
    // Id 256 is not overwritten by motorValues, so this is its default, sent as a float because
    // its id is 128 or more.
    EXPECT_EQ(*decoded.values.get(256), Number::real(100.0));
    EXPECT_EQ(*decoded.values.get(262), Number::real(-10.0));
}

// 521 bytes = 104 values of one flag byte plus four value bytes, then the status byte. Flag 1
// reads as float and flag 2 as uint32.
TEST(ParameterReply, usbReplyOf521BytesFollowsEachValuesFlag)
{
    QByteArray reply;
    const auto ids = parameterIds();
    for (const int id : ids) {
        if (id == 131) {
            reply.append('\x01');
            appendFloat(reply, 0.091f);
        } else if (id == 256) {
            reply.append('\x01');
            appendFloat(reply, -2.5f);
        } else if (id == 283) {
            reply.append('\x02'); // a uint32 endpoint's value beyond the int32 range
            appendInt32(reply, -1);
        } else {
            reply.append(id == 2 ? '\x07' : '\0'); // any other flag but 1 and 2 means int32
            appendInt32(reply, id == 2 ? -4500 : id);
        }
    }
    reply.append('\0');
    ASSERT_EQ(reply.size(), 521);

    const auto decoded = rv::decodeParameterReply(ids, reply, true);
    ASSERT_TRUE(decoded.complete()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.values.keys(), ids);
    EXPECT_EQ(*decoded.values.get(131), Number::real(0.09099999815225601));
    EXPECT_EQ(*decoded.values.get(256), Number::real(-2.5));
    EXPECT_EQ(*decoded.values.get(2), Number::integer(-4500));
    // The FF FF FF FF bits of -1 under flag 2 read as uint32 and give 4294967295.
    EXPECT_EQ(*decoded.values.get(283), Number::integer(4294967295LL));
    EXPECT_EQ(*decoded.values.get(442), Number::integer(442)); // the endpoint's type, not the catalogue's
}

TEST(ParameterReply, shortRepliesEndWithAnErrorAndKeepWhatWasDecoded)
{
    const QByteArray full = aspepReply(motorValues());
    QByteArray usbFull;
    // A USB reply with flag 0 and the index as each value: 104 × 5 + 1 = 521 bytes.
    for (int i = 0; i < 104; ++i) {
        usbFull.append('\0');
        appendInt32(usbFull, i);
    }
    usbFull.append('\0');

    const struct
    {
        bool usb;
        QByteArray reply;
        std::size_t decodedBefore;
        const char *what;
    } cases[] = {
        {false, full.left(416), 103, "the status byte is never a value byte"},
        {false, full.left(401), 100, "a value cut in the middle"},
        {false, QByteArray(1, '\0'), 0, "status only"},
        {false, QByteArray(), 0, "empty"},
        {true, usbFull.left(520), 103, "USB: status byte missing"},
        {true, usbFull.left(7), 1, "USB: a flag without its value"},
        {true, full, 83, "an ASPEP reply read as USB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = rv::decodeParameterReply(parameterIds(), c.reply, c.usb);
        EXPECT_FALSE(decoded.complete());
        EXPECT_TRUE(decoded.error.contains(QStringLiteral("too short"))) << decoded.error.toStdString();
        EXPECT_EQ(decoded.values.size(), c.decodedBefore);
    }
    // The values decoded before the cut are usable, not discarded.
    const auto partial = rv::decodeParameterReply(parameterIds(), full.left(401), false);
    EXPECT_EQ(*partial.values.get(0), Number::integer(14));
}

TEST(ManufactureReply, stringsUpToTheirZeroBytes)
{
    // Each string ends at its zero byte, and the final zero is the status. Each byte maps to one
    // character, so byte 0xE9 becomes U+00E9.
    const QByteArray reply = QByteArray("1.4.2\0Drellwyn X8\xE9\0\0", 20);
    const auto decoded = rv::decodeManufactureReply({33, 225}, reply);
    ASSERT_TRUE(decoded.complete()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.values.keys(), (std::vector<int>{33, 225}));
    EXPECT_EQ(*decoded.values.get(33), QStringLiteral("1.4.2"));
    EXPECT_EQ(*decoded.values.get(225), QStringLiteral("Drellwyn X8\u00E9")); // one character per byte
}

TEST(ManufactureReply, keysOfOtherTypesTakeNoBytes)
{
    const QByteArray reply = QByteArray("A\0\0\0", 4);
    // Key 73 is not a string key, so it consumes no bytes: "A" goes to 33, and the next zero is
    // 225's empty string.
    const auto decoded = rv::decodeManufactureReply({33, 73, 225}, reply);
    ASSERT_TRUE(decoded.complete());
    EXPECT_EQ(decoded.values.keys(), (std::vector<int>{33, 225}));
    EXPECT_EQ(*decoded.values.get(33), QStringLiteral("A"));
    EXPECT_EQ(*decoded.values.get(225), QString()); // an empty string is still a string
}

TEST(ManufactureReply, theTerminatorIsSearchedOverTheWholeReply)
{
    // The status byte (0 on success) may be the last string's terminator; a string without any
    // 0 after it is an error, and the strings decoded before it stay.
    const struct
    {
        QByteArray reply;
        bool complete;
        std::vector<QString> decoded;
    } cases[] = {
        {QByteArray("1.4.2\0Drell\0", 12), true, {QStringLiteral("1.4.2"), QStringLiteral("Drell")}},
        {QByteArray("\0\0", 2), true, {QString(), QString()}},
        {QByteArray("1.4.2\0", 6), false, {QStringLiteral("1.4.2")}},
        {QByteArray("1.4.2\0Drell\x01", 12), false, {QStringLiteral("1.4.2")}},
        {QByteArray("1.4.2", 5), false, {}},
        {QByteArray(), false, {}},
    };
    for (const auto &c : cases) {
        // The trace prints the reply in hex because the replies contain zero bytes.
        SCOPED_TRACE(c.reply.toHex().toStdString());
        const auto decoded = rv::decodeManufactureReply({33, 225}, c.reply);
        EXPECT_EQ(decoded.complete(), c.complete);
        ASSERT_EQ(decoded.values.size(), c.decoded.size());
        for (std::size_t i = 0; i < c.decoded.size(); ++i)
            EXPECT_EQ(*decoded.values.get(i == 0 ? 33 : 225), c.decoded[i]);
    }
}

TEST(RuntimeReply, aspepReadsEachRegisterByItsTypeAndSkipsRawBlocks)
{
    // Widths on ASPEP come from the register: 73 is one unsigned byte, the 2-byte registers are
    // signed, and the raw blocks take no bytes at all. Total: 1+4+4+2+2+2+4+4+4+12+1 = 40.
    QByteArray reply;
    reply.append('\xFF');                       // 73 state, unsigned byte
    appendInt32(reply, 0x40);                   // 25 faults
    appendInt32(reply, -2);                     // 3225 system errors
    reply.append("\xF0\x00", 2);                // 1425 bus voltage 240
    reply.append("\x1E\x2D", 2);                // 1489 temperatures 0x2D1E
    reply.append("\xFF\xFF", 2);                // 1553 power -1
    appendInt32(reply, 600);                    // 153
    appendInt32(reply, -600);                   // 89
    appendInt32(reply, 65536);                  // 2649
    for (int i = 0; i < 6; ++i)                 // 2385 .. 2065, after the skipped 6569
        reply.append(static_cast<char>(i)).append('\x80');
    reply.append('\0');                         // status
    ASSERT_EQ(reply.size(), 40);

    const auto keys = rv::defaultRuntimeRecord().keys();
    const auto decoded = rv::decodeRuntimeReply(keys, reply, false);
    ASSERT_TRUE(decoded.complete()) << decoded.error.toStdString();
    // The record has 19 registers; the 4 raw blocks are left out, leaving 15.
    EXPECT_EQ(decoded.values.size(), 15u);
    for (const int raw : {6569, 6633, 6441, 6505})
        EXPECT_FALSE(decoded.values.contains(raw)) << raw;
    EXPECT_EQ(*decoded.values.get(73), Number::integer(255));
    EXPECT_EQ(*decoded.values.get(3225), Number::integer(-2));
    EXPECT_EQ(*decoded.values.get(1425), Number::integer(240));
    EXPECT_EQ(*decoded.values.get(1489), Number::integer(0x2D1E));
    EXPECT_EQ(*decoded.values.get(1553), Number::integer(-1));
    EXPECT_EQ(*decoded.values.get(2649), Number::integer(65536));
    EXPECT_EQ(*decoded.values.get(2385), Number::integer(-32768));
    EXPECT_EQ(*decoded.values.get(2065), Number::integer(-32768 + 5));

    // Without its status byte the reply is short, even though every register's bytes are there.
    EXPECT_FALSE(rv::decodeRuntimeReply(keys, reply.left(39), false).complete());
}

// On USB every register, raw blocks included, takes a flag and four bytes: 19 × 5 + 1 = 96. So
// 6505 is decoded here, unlike on ASPEP.
TEST(RuntimeReply, usbReadsFlagAndFourBytesForEveryRegister)
{
    const auto keys = rv::defaultRuntimeRecord().keys();
    QByteArray reply;
    for (const int key : keys) {
        reply.append(key == 2649 ? '\x01' : '\0');
        if (key == 2649)
            appendFloat(reply, 6.0f);
        else
            appendInt32(reply, key);
    }
    reply.append('\0');
    ASSERT_EQ(reply.size(), 96);
    const auto decoded = rv::decodeRuntimeReply(keys, reply, true);
    ASSERT_TRUE(decoded.complete());
    EXPECT_EQ(decoded.values.keys(), keys);
    EXPECT_EQ(*decoded.values.get(2649), Number::real(6.0));
    EXPECT_EQ(*decoded.values.get(6505), Number::integer(6505));
    EXPECT_FALSE(rv::decodeRuntimeReply(keys, reply.left(95), true).complete());
}

} // namespace
