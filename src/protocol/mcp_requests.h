#pragma once

#include "common/number.h"
#include "common/ordered_map.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace rv::mcp {

// MCP command codes (bits 3-11 of the request header word; bits 0-2 carry the motor number 1).
enum Code : int {
    kSetDataElements = 0x008,
    kGetDataElements = 0x010,
    kStartMotor = 0x018,
    kStopMotor = 0x020,
    kFaultAck = 0x038,
    kUserCmd = 0x100,
};

// User command ids (the byte after the user command header).
enum UserCmd : int {
    kUserSetConfigs = 0,
    kUserGetConfigs = 1,
    kUserResetConfig = 2,
    kUserMitZero = 6,
    kUserResetSecondEncCalibration = 8,
    kUserResetFirstEncCalibration = 9,
    kUserResetPhaseOrderCalibration = 10,
    kUserStartBootloader = 177,
};

// A value in a set request: a number for the 8/16/32-bit types, a text for the string type
// (id type 4), bytes for the raw type (id type 5, id & 0x38 == 0x28). A value of another kind than
// the id's type is converted: a number's text for a string, a text read as a number for an integer
// (0 when it is none), and a text's Latin-1 bytes for raw; bytes give 0 for an integer type and
// their Latin-1 characters for a string.
using ElementValue = std::variant<Number, QString, QByteArray>;
using ElementMap = OrderedMap<int, ElementValue>;
// User configuration entries: configuration id -> value (int32 for ids up to 127, float above).
using ConfigMap = OrderedMap<int, Number>;

// The data element type of an id (bits 3-5).
inline int elementType(int id) { return (id >> 3) & 0x7; }

// The request header word's two bytes.
QByteArray header(int code, int sequence);         // [(code & 0xFF) | 1, (sequence << 4) & 0xFF]
QByteArray userHeader();                           // [0x01, 0x01]

// Whole request payloads (the MCP bytes an ASPEP data packet carries).
// `idBytes`: the data element ids, 2 bytes each, low byte first, as the motor model keeps them.
QByteArray getDataElements(const QByteArray &idBytes, int sequence);
QByteArray setDataElements(const ElementMap &elements, int sequence);
QByteArray startMotor();
QByteArray stopMotor();
QByteArray faultAck();
QByteArray userCmd(int userCmdId, const QByteArray &data);

// One element's value bytes as its id's type wants them (nothing for types 0, 6 and 7).
QByteArray encodeElementValue(int id, const ElementValue &value);

// Data of user command 0: per entry the id's low byte, then the value as 4 bytes little-endian,
// a float for ids above 127, else a signed 32-bit integer (a real truncated toward zero).
QByteArray userSetConfigsData(const ConfigMap &items);
// Data of user command 1: the ids' low bytes.
QByteArray userGetConfigsData(const QList<int> &ids);

// Little-endian helpers.
void appendLe16(QByteArray &out, quint32 value);
void appendLe32(QByteArray &out, quint32 value);
void appendFloat32(QByteArray &out, double value);

// Log forms: "{0: 21, 128: 0.1}" and "[1, 2]".
QString elementValueText(const ElementValue &value);
QString elementMapText(const ElementMap &elements);
QString configMapText(const ConfigMap &items);
QString intListText(const QList<int> &values);

} // namespace rv::mcp
