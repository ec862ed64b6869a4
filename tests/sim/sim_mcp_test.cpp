// The board's MCP side: data elements by type, user commands, motor state and status faults.
#include "board_registers.h"
#include "parameter_table.h"
#include "sim_test_support.h"

#include <QSet>

#include <bit>

using namespace rv::sim;
using namespace rv::sim::test;

namespace {

// A GET request (sequence 3) for little-endian 16-bit ids.
QByteArray getRequest(std::initializer_list<int> ids)
{
    QByteArray out = bytes({0x11, 0x30});
    // An id above 255 needs both bytes. For example, 1425 = 0x0591 goes out as 0x91 0x05.
    for (int id : ids)
        out += bytes({id & 0xFF, id >> 8});
    return out;
}

QByteArray setRequest(const QByteArray &entries)
{
    // Each entry is a little-endian id followed by its value. Raw values carry a 2-byte length
    // prefix before their bytes, as rampEntry shows.
    return bytes({0x09, 0x50}) + entries;
}

QByteArray userCommand(int id, const QByteArray &data = {})
{
    // The user command id travels as a single byte after the two header bytes, so ids above 255
    // cannot be sent this way.
    return bytes({0x01, 0x01, id}) + data;
}

QByteArray floatBytes(float value)
{
    // Sends the float's IEEE bits little-endian, as the board answers float parameters.
    return le32(std::bit_cast<std::uint32_t>(value));
}

// Answers are the data followed by one status byte, so a success with no data is this single zero.
const QByteArray kOk = bytes({0});

} // namespace

TEST_F(BoardFixture, getAnswersEachTypeInItsWireForm)
{
    struct Case
    {
        const char *name;
        QByteArray request;
        QByteArray expected; // data + status
    };
    // Bus voltage 0x00F0 is 240 tenths. The string answer keeps its 8th byte, the terminator. An
    // error answers with the status alone and drops data already gathered: 73 is valid, but 81
    // alongside it yields only status 3. The id 72 differs from 73 only in its lowest bit and is
    // refused as unknown. A dangling single id byte gives status 5.
    const Case cases[] = {
        {"8-bit state", getRequest({73}), bytes({0x00, 0})},
        {"16-bit bus voltage in tenths", getRequest({1425}), bytes({0xF0, 0x00, 0})},
        {"16-bit temperatures motor/driver", getRequest({1489}), bytes({29, 31, 0})},
        {"32-bit speed", getRequest({89}), bytes({0, 0, 0, 0, 0})},
        {"string keeps its terminator", getRequest({33}), QByteArray("SIM-1.0", 8) + kOk},
        {"raw answers nothing", getRequest({6569}), kOk},
        {"manufacturer read", getRequest({33, 225}), QByteArray("SIM-1.0\0Rotavisor SIM", 22) + kOk},
        {"no ids", getRequest({}), kOk},
        {"unknown id", getRequest({73, 81}), bytes({3})},
        {"id without the motor bit", getRequest({72}), bytes({3})},
        {"type without a wire form", getRequest({65}), bytes({7})},
        {"odd id byte", getRequest({73}) + bytes({0x19}), bytes({5})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing hex text makes a failure print readable bytes.
        EXPECT_EQ(answer(c.request).toHex(' '), c.expected.toHex(' '));
    }
}

TEST_F(BoardFixture, runtimeReadAnswersEveryRegisterTheProgramPolls)
{
    // The 19 runtime registers in the program's order; the four raw ones answer no bytes.
    const QByteArray reply = answer(getRequest({73, 25, 3225, 1425, 1489, 1553, 153, 89, 2649, 6569, 2385,
                                                2257, 2449, 2321, 2001, 2065, 6633, 6441, 6505}));
    // The 19 ids give one 8-bit, five 32-bit and nine 16-bit answers, while the four raw ones
    // answer nothing. That is 1 + 20 + 18 data bytes, plus the status byte.
    EXPECT_EQ(reply.size(), 1 + 4 * 5 + 2 * 9 + 1);
    EXPECT_EQ(reply.back(), 0);
}

TEST_F(BoardFixture, setStoresValuesByTypeAndRejectsBadEntriesWithoutStoringAny)
{
    const QByteArray ramp = bytes({0x58, 0x02, 0x00, 0x00, 0x64, 0x00});
    // Id 425 is followed by the length prefix 6 and then the six ramp bytes. Every later case
    // starts with this valid entry.
    const QByteArray rampEntry = bytes({425 & 0xFF, 425 >> 8, 6, 0}) + ramp;
    struct Case
    {
        const char *name;
        QByteArray entries;
        int status;
        std::uint16_t id;
        QByteArray stored;
    };
    // Each bad case ends with a bad entry after the valid ramp entry. The speed ramp staying empty
    // shows that the whole request is checked before any entry is stored. The stored values omit
    // the raw length prefix and the string terminator: "Bench" is kept as 5 bytes.
    const Case cases[] = {
        {"raw with its length prefix", rampEntry, 0, reg::kSpeedRamp, ramp},
        {"16-bit", bytes({1425 & 0xFF, 1425 >> 8, 0x02, 0x01}), 0, reg::kBusVoltage, bytes({0x02, 0x01})},
        {"string up to its terminator", bytes({225, 0}) + QByteArray("Bench", 6), 0, reg::kModelText, "Bench"},
        {"raw shorter than its prefix", rampEntry + bytes({0xA9, 0x03, 8, 0, 1, 2}), 10, reg::kSpeedRamp, {}},
        {"string without terminator", rampEntry + bytes({33, 0, 'x'}), 6, reg::kSpeedRamp, {}},
        {"32-bit value cut short", rampEntry + bytes({89, 0, 1, 2}), 5, reg::kSpeedRamp, {}},
        {"unknown type", rampEntry + bytes({0x41, 0x00}), 7, reg::kSpeedRamp, {}},
        {"unknown id", rampEntry + bytes({0xA9 + 0x40, 0x03, 0, 0}), 3, reg::kSpeedRamp, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimMotor fresh;
        // Resets the registers to a new motor's before each case, so a stored ramp from one case
        // cannot make the next one pass.
        motor.registers() = fresh.registers();
        EXPECT_EQ(answer(setRequest(c.entries)), bytes({c.status}));
        EXPECT_EQ(motor.registers().bytes(c.id).toHex(' '), c.stored.toHex(' '));
    }
}

TEST_F(BoardFixture, dataLogConfigurationIsStoredAsWritten)
{
    QByteArray block = bytes({0xFE, 0x07, 0x07, 0x08, 0x0F, 0x01, 0xD1, 0x07, 0x11, 0x08, 0xD1, 0x08, 0x51, 0x09,
                              0x11, 0x09, 0x91, 0x09, 0xD1, 0x0A, 0x11, 0x0B, 0x59, 0x0A, 0x01});
    ASSERT_EQ(block.size(), 25);
    // Id 0x0529 is written as a raw value with the length prefix 25, and must come back byte for
    // byte.
    EXPECT_EQ(answer(setRequest(bytes({0x29, 0x05, 25, 0}) + block)), kOk);
    EXPECT_EQ(motor.registers().bytes(reg::kDataLogConfig), block);
}

TEST_F(BoardFixture, everyResponseEndsWithStatusAndTheRequestHeaderEchoed)
{
    // The requests cover GET with two header variants, START, STOP, fault acknowledge, a user
    // command and an unknown command. Every one must be echoed, whether it succeeds or fails.
    for (const QByteArray &mcp : {getRequest({73}), bytes({0x11, 0xF1, 0x49, 0x00}), bytes({0x19, 0x00}),
                                  bytes({0x21, 0x00}), bytes({0x39, 0x00}), userCommand(2), bytes({0x31, 0x00})}) {
        SCOPED_TRACE(mcp.toHex(' ').toStdString());
        // request() returns the whole payload. Its last two bytes must equal the request's first
        // two, behind the status.
        const QByteArray payload = request(mcp);
        ASSERT_GE(payload.size(), 3);
        EXPECT_EQ(payload.right(2), mcp.left(2));
    }
}

TEST_F(BoardFixture, unknownCommandsAnswerStatus2AndTheBootloaderRequestIsAcknowledged)
{
    EXPECT_EQ(answer(bytes({0x31, 0x00})), bytes({2}));         // code 0x030
    EXPECT_EQ(answer(bytes({0x18, 0x00})), bytes({2}));         // start for motor 0
    // Unknown user commands share status 2 with unknown command codes.
    EXPECT_EQ(answer(userCommand(99)), bytes({2}));
    EXPECT_EQ(answer(bytes({0x01, 0x01})), bytes({2}));         // user command without its id
    // User command 177 is acknowledged with a plain OK and no data.
    EXPECT_EQ(answer(userCommand(177)), kOk);
}

TEST_F(BoardFixture, getConfigsAnswersFourBytesPerIdInRequestOrder)
{
    QByteArray ids;
    // Arbitrary id bytes, several with no parameter of their own. The reply still has four bytes
    // per id.
    for (int i = 0; i < 104; ++i)
        ids.append(static_cast<char>((i * 7) & 0xFF));
    const QByteArray whole = request(userCommand(1, ids));
    // 104 ids × 4 bytes = 416, plus the status byte and the two echoed header bytes, gives 419.
    EXPECT_EQ(whole.size(), 419) << "the full parameter read's reply";

    const QByteArray reply = answer(userCommand(1, bytes({0, 131, 30, 133, 17, 200})));
    // Ids below 128 come back as 32-bit integers and the others as float bits. Id 30 reads
    // 0x7FFFFFFF by default, and id 200 reads as zero.
    const QByteArray expected = le32(21) + floatBytes(0.091f) + le32(0x7FFFFFFF) + floatBytes(10.0f)
                              + le32(6) + le32(0) + kOk;
    EXPECT_EQ(reply.toHex(' '), expected.toHex(' '));
}

TEST_F(BoardFixture, setConfigsStoresExactBitsAndResetRestoresDefaults)
{
    // Each entry is one id byte followed by four value bytes. The integer -3 must survive as its
    // two's-complement bits.
    const QByteArray entries = bytes({0, 22, 0, 0, 0}) + bytes({128}) + floatBytes(0.25f) + bytes({17}) + le32(-3);
    EXPECT_EQ(answer(userCommand(0, entries)), kOk);
    EXPECT_EQ(answer(userCommand(1, bytes({0, 128, 17}))), le32(22) + floatBytes(0.25f) + le32(-3) + kOk);

    // A ragged entry list is refused whole.
    EXPECT_EQ(answer(userCommand(0, bytes({0, 99, 0, 0, 0, 1, 2}))), bytes({5}));
    // A 7-byte list is not a whole number of 5-byte entries, so nothing is stored: id 0 still
    // holds 22 from the write above.
    EXPECT_EQ(motor.parameters().value(0), rv::Number::integer(22));

    // User command 2 restores the defaults, here 21, 0.1 and 6.
    EXPECT_EQ(answer(userCommand(2)), kOk);
    EXPECT_EQ(answer(userCommand(1, bytes({0, 128, 17}))), le32(21) + floatBytes(0.1f) + le32(6) + kOk);
}

TEST_F(BoardFixture, zeroAndCalibrationResetsChangeWhatTheyReset)
{
    motor.registers().setInteger(reg::kPosition, 12345);
    motor.parameters().setWord(30, 17);
    // User command 6 with data {1, 0} sets the position register to zero.
    EXPECT_EQ(answer(userCommand(6, bytes({1, 0}))), kOk);
    EXPECT_EQ(motor.registers().integer(reg::kPosition), 0);
    EXPECT_EQ(answer(userCommand(8, bytes({1}))), kOk);
    // User command 8 returns parameter 30 to 0x7FFFFFFF, its default.
    EXPECT_EQ(motor.parameters().word(30), 0x7FFFFFFFu);
    EXPECT_EQ(answer(userCommand(9, bytes({1}))), kOk);
    // Commands 9 and 10 are only checked to be acknowledged.
    EXPECT_EQ(answer(userCommand(10, bytes({1}))), kOk);
}

TEST_F(BoardFixture, startStopAndFaultAcknowledgeMoveTheStateRegister)
{
    const QByteArray start = bytes({0x19, 0x00}), stop = bytes({0x21, 0x00}), ack = bytes({0x39, 0x00});
    // The GET for id 73 answers one state byte, then the status. The time argument lets the motor
    // advance before it answers.
    auto stateAt = [&](std::int64_t t) { return answer(getRequest({73}), t).at(0); };

    EXPECT_EQ(answer(start, 0), kOk);
    // State values in use here: 6 running, 7 stopping, 0 idle and 10 fault.
    EXPECT_EQ(stateAt(10), 6);
    EXPECT_EQ(answer(stop, 1000), kOk);
    // One millisecond before the settle time the drive is still stopping. At the settle time it is
    // idle.
    EXPECT_EQ(stateAt(1000 + SimMotor::kStopSettleMs - 1), 7);
    EXPECT_EQ(stateAt(1000 + SimMotor::kStopSettleMs), 0);

    // A fault blocks starting until it is acknowledged.
    EXPECT_EQ(answer(setRequest(bytes({73, 0, 10})), 2000), kOk);
    // START is refused with status 1 and leaves the fault in place.
    EXPECT_EQ(answer(start, 2001), bytes({1}));
    EXPECT_EQ(stateAt(2002), 10);
    EXPECT_EQ(answer(ack, 2003), kOk);
    EXPECT_EQ(stateAt(2004), 0);
}

TEST_F(BoardFixture, forcedStatusCodeReplacesEveryAnswerAndANonZeroOneSkipsTheCommand)
{
    useFaults({.statusCode = 5});
    // A forced status replaces the whole answer, data included.
    EXPECT_EQ(answer(getRequest({1425})), bytes({5}));
    EXPECT_EQ(answer(bytes({0x19, 0x00})), bytes({5}));
    // START was not carried out, so the state stays idle.
    EXPECT_EQ(motor.state(), 0);

    useFaults({.statusCode = 0});
    EXPECT_EQ(answer(getRequest({1425})), bytes({0xF0, 0x00, 0}));
    // A forced zero also masks errors: unknown id 81, which normally answers status 3, now answers
    // a bare OK with no data.
    EXPECT_EQ(answer(getRequest({81})), kOk);
}

TEST_F(BoardFixture, anAnswerLongerThanTheAnnouncedSyncSizeBecomesStatus8)
{
    QByteArray ids = bytes({0x11, 0x00});
    for (int i = 0; i < 60; ++i) // 60 × "SIM-1.0\0" = 480 bytes > 448
        ids += bytes({33, 0});
    // Nothing of the oversized answer is sent, only status 8.
    EXPECT_EQ(answer(ids), bytes({8}));
}

TEST(SimParameterCatalogue, listsTheHostsHundredAndFourParametersInItsOrderAndTypes)
{
    const auto table = parameterDefaults();
    ASSERT_EQ(table.size(), 104u);
    QSet<int> ids;
    QStringList text;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ParameterDefault &entry = table[i];
        EXPECT_FALSE(ids.contains(entry.id)) << entry.id;
        ids.insert(entry.id);
        // The value type follows the id: integers below 128 and floats from 128 upward.
        EXPECT_EQ(entry.value.isInteger(), entry.id < 128) << entry.id;
        text << QString::number(entry.id) + QStringLiteral(": ") + entry.value.toText();
        if (entry.id == 32) {
            ASSERT_LT(i + 1, table.size());
            // The table keeps this order rather than sorting by id, so the host's full read lines
            // up with its own list.
            EXPECT_EQ(table[i + 1].id, 30) << "32 comes before 30";
        }
    }
    EXPECT_FALSE(ids.contains(31));
    const QString all = QLatin1Char('{') + text.join(QStringLiteral(", ")) + QLatin1Char('}');
    // Float values print with a decimal point even when whole, for example "4.0" and "100.0", so
    // the text tells the two types apart.
    EXPECT_TRUE(all.startsWith(QStringLiteral("{0: 21, 1: 5, 2: 4500, 3: 1024, 4: 0, 5: 300,"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("29: 0, 32: 90, 30: 2147483647, 33: 768,"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("128: 0.1, 129: 0.000241, 130: 4.0, 131: 0.091, 132: 0.001, 133: 10.0, 256: 100.0,")));
    EXPECT_TRUE(all.endsWith(QStringLiteral("440: 2.0, 441: 0.5, 442: 0.5}"))) << all.toStdString();
}

TEST_F(BoardFixture, theHostsFullParameterReadGetsTheBoardsOwnValueForEveryIdByte)
{
    // The host asks for all 104 ids, each as its low byte, and decodes 4 bytes per id in order.
    const auto table = parameterDefaults();
    QByteArray ids;
    for (const ParameterDefault &entry : table)
        ids.append(static_cast<char>(entry.id & 0xFF));
    const QByteArray reply = answer(userCommand(1, ids));
    ASSERT_EQ(reply.size(), 104 * 4 + 1);
    EXPECT_EQ(reply.back(), 0);
    auto valueOf = [&](int id) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].id == id)
                return reply.mid(static_cast<qsizetype>(i) * 4, 4);
        }
        return QByteArray();
    };

    struct Case
    {
        const char *name;
        int id;
        QByteArray expected;
    };
    // A byte that matches one of the board's own ids answers that id's value, whatever the host
    // meant. For example, 384 becomes byte 128, RS, so it reads 0.1 as a float. A byte with no own
    // id answers zero.
    const Case cases[] = {
        {"PolePairNum", 0, le32(21)},
        {"SecondEncDiff: not calibrated", 30, le32(0x7FFFFFFF)},
        {"TorqueConstant as float32", 131, floatBytes(0.091f)},
        {"AmplificationGain as float32", 133, floatBytes(10.0f)},
        {"256 is byte 0: PolePairNum", 256, le32(21)},
        {"291 is byte 35: SpeedUnit", 291, le32(10)},
        {"384 is byte 128: RS", 384, floatBytes(0.1f)},
        {"387 is byte 131: TorqueConstant", 387, floatBytes(0.091f)},
        {"295 is byte 39: no value of the board's", 295, le32(0)},
        {"360 is byte 104: no value of the board's", 360, le32(0)},
        {"442 is byte 186: no value of the board's", 442, le32(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueOf(c.id).toHex(' '), c.expected.toHex(' '));
    }
}

TEST_F(BoardFixture, writingACollidingIdChangesTheBoardsOwnValueAndResetRestoresIt)
{
    // The host would only send 291 (CommBaudRate) if a user changed it; it lands on SpeedUnit.
    EXPECT_EQ(answer(userCommand(0, bytes({291 & 0xFF}) + floatBytes(250000.0f))), kOk);
    EXPECT_EQ(answer(userCommand(1, bytes({35}))), floatBytes(250000.0f) + kOk) << "the same bits come back";
    // A byte no own id uses keeps what it was given, until the factory values return.
    EXPECT_EQ(answer(userCommand(0, bytes({295 & 0xFF}) + le32(7))), kOk);
    EXPECT_EQ(answer(userCommand(1, bytes({39}))), le32(7) + kOk);
    EXPECT_EQ(answer(userCommand(2)), kOk);
    // After reset, byte 35 is back to 10 and byte 39 back to zero.
    EXPECT_EQ(answer(userCommand(1, bytes({35, 39}))), le32(10) + le32(0) + kOk);
}
