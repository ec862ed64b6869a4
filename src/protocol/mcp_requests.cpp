/*
 * Builds the byte payloads of MCP requests and the text used to log them. Every multi-byte number
 * goes out little-endian through appendLe16 or appendLe32. Plain commands start with header(code,
 * sequence); user commands start with the fixed userHeader and a one-byte command id. Element and
 * config maps are flattened entry by entry in their maps' iteration order.
 */
#include "protocol/mcp_requests.h"

#include "transport/transport_types.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rv::mcp {

namespace {

// Index counts bytes from the least significant one: byteOf(0x1234, 1) is 0x12.
char byteOf(quint32 value, int index)
{
    return static_cast<char>((value >> (8 * index)) & 0xFF);
}

// A value as an integer for the integer types (a real truncated toward zero).
std::int64_t integerOf(const ElementValue &value)
{
    if (const auto *n = std::get_if<Number>(&value))
        return n->toInt();
    if (const auto *s = std::get_if<QString>(&value)) {
        if (auto parsed = Number::parse(*s))
            return parsed->toInt();
    }
    // A byte array, or text that Number::parse rejects, encodes as 0.
    return 0;
}

} // namespace

// Keeps only the low 16 bits: 70000 (0x11170) goes out as 0x70 0x11, which reads back as 4464.
void appendLe16(QByteArray &out, quint32 value)
{
    out.append(byteOf(value, 0));
    out.append(byteOf(value, 1));
}

void appendLe32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(byteOf(value, i));
}

void appendFloat32(QByteArray &out, double value)
{
    // The double is narrowed to float first, so the wire carries the float's 32-bit pattern, not
    // the double's.
    appendLe32(out, std::bit_cast<quint32>(static_cast<float>(value)));
}

QByteArray header(int code, int sequence)
{
    QByteArray out;
    // The low bit of the first byte is always set. The sequence keeps only its low nibble, in the
    // high half of the second byte: sequence 3 gives 0x30, and so does sequence 19 (0x130 cut to
    // 0x30).
    out.append(static_cast<char>((code & 0xFF) | 1));
    out.append(static_cast<char>((sequence << 4) & 0xFF));
    return out;
}

QByteArray userHeader()
{
    return QByteArray("\x01\x01", 2);
}

QByteArray getDataElements(const QByteArray &idBytes, int sequence)
{
    return header(kGetDataElements, sequence) + idBytes;
}

QByteArray encodeElementValue(int id, const ElementValue &value)
{
    QByteArray out;
    // The encoded size follows the element type looked up from the id. The integer types take the
    // low 1, 2 or 4 bytes of the value.
    switch (elementType(id)) {
    case 1:
        out.append(byteOf(static_cast<quint32>(integerOf(value)), 0));
        break;
    case 2:
        appendLe16(out, static_cast<quint32>(integerOf(value)));
        break;
    case 3:
        appendLe32(out, static_cast<quint32>(integerOf(value)));
        break;
    case 4: {
        QString text;
        if (const auto *s = std::get_if<QString>(&value))
            text = *s;
        else if (const auto *n = std::get_if<Number>(&value))
            text = n->toText();
        else
            text = QString::fromLatin1(std::get<QByteArray>(value));
        // Each character as the low 8 bits of its code point, then the terminator. Code points,
        // not UTF-16 units: a character beyond U+FFFF is one byte, not two from its surrogates.
        for (const char32_t cp : text.toUcs4())
            out.append(static_cast<char>(cp & 0xFF));
        out.append('\0');
        break;
    }
    case 5: {
        QByteArray raw;
        if (const auto *b = std::get_if<QByteArray>(&value))
            raw = *b;
        else if (const auto *s = std::get_if<QString>(&value))
            raw = s->toLatin1();
        // Capped so the length fits the 16-bit prefix. A Number in a type-5 element matches
        // neither branch, so it yields an empty array with prefix 0.
        raw.truncate(0xFFFF);
        appendLe16(out, static_cast<quint32>(raw.size()));
        out.append(raw);
        break;
    }
    default:
        break; // types 0, 6, 7: nothing after the id
    }
    return out;
}

QByteArray setDataElements(const ElementMap &elements, int sequence)
{
    QByteArray out = header(kSetDataElements, sequence);
    for (const auto &[id, value] : elements) {
        // Each entry goes out as its id in 16 bits, followed by that id's encoded value.
        appendLe16(out, static_cast<quint32>(id));
        out.append(encodeElementValue(id, value));
    }
    return out;
}

QByteArray startMotor()
{
    return header(kStartMotor, 0);
}

QByteArray stopMotor()
{
    return header(kStopMotor, 0);
}

QByteArray faultAck()
{
    return header(kFaultAck, 0);
}

QByteArray userCmd(int userCmdId, const QByteArray &data)
{
    QByteArray out = userHeader();
    out.append(static_cast<char>(userCmdId & 0xFF));
    out.append(data);
    return out;
}

QByteArray userSetConfigsData(const ConfigMap &items)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(items.size() * 5));
    for (const auto &[id, value] : items) {
        out.append(static_cast<char>(id & 0xFF));
        // Ids above 127 carry a float, the rest an integer, where -1 goes out as FF FF FF FF. Each
        // entry is one id byte plus four value bytes, which is why 5 bytes per item are reserved.
        if (id > 127)
            appendFloat32(out, value.toDouble());
        else
            appendLe32(out, static_cast<quint32>(static_cast<std::uint64_t>(value.toInt())));
    }
    return out;
}

QByteArray userGetConfigsData(const QList<int> &ids)
{
    QByteArray out;
    out.reserve(ids.size());
    for (int id : ids)
        out.append(static_cast<char>(id & 0xFF));
    return out;
}

QString elementValueText(const ElementValue &value)
{
    if (const auto *n = std::get_if<Number>(&value))
        return n->toText();
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    return byteListText(std::get<QByteArray>(value));
}

QString elementMapText(const ElementMap &elements)
{
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto &[id, value] : elements) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QString::number(id) + QStringLiteral(": ") + elementValueText(value);
    }
    return out + QLatin1Char('}');
}

QString configMapText(const ConfigMap &items)
{
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto &[id, value] : items) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QString::number(id) + QStringLiteral(": ") + value.toText();
    }
    return out + QLatin1Char('}');
}

QString intListText(const QList<int> &values)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += QString::number(values[i]);
    }
    return out + QLatin1Char(']');
}

} // namespace rv::mcp
