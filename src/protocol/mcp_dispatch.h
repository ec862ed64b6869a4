#pragma once

#include "common/localizations.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace rv {

class ResponseRegistry;

// A data-log record: the first four payload bytes as a little-endian timestamp, the last two as a
// little-endian word, and the bytes between them (a fresh array per record; the motor model decodes it).
using DataLogCallback = std::function<void(quint32 timestamp, quint16 trailer, const QByteArray &data)>;

// `_dataFromMotor` for one complete ASPEP payload: a response (type 0xA) goes to its
// handler by the command code and sequence in its LAST two bytes (code = w & 0x0FF8,
// seq = w >> 12); a data packet (type 0x9) is a data-log record.
//
// Returns the text of the error (a response shorter than its 2-byte echo) for the
// receiver to log; nothing otherwise. Kept free of the engine so the fuzzer and the benchmark run
// the same code without transports.
std::optional<QString> dispatchMcpPayload(int type, const QByteArray &payload, ResponseRegistry &registry,
                                          const DataLogCallback &onDataLog, const UiContext &ui);

} // namespace rv
