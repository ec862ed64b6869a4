#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace rv {

// Called with every chunk a transport receives; chunk boundaries mean nothing.
// `isSerial` tells the serial transport's chunks from the socket's.
using DataHandler = std::function<void(const QByteArray &chunk, bool isSerial)>;

// Completion of a connect attempt, always on a later turn of the event loop: `ok` is the result;
// a non-empty `error` means the attempt failed with an error rather than returning false.
using ConnectDone = std::function<void(bool ok, const QString &error)>;

// [bytes written by the last attempt, attempts made]; giving up after 50 attempts reports 51.
struct SendResult
{
    int written = 0;
    int attempts = 0;
};
using SendDone = std::function<void(SendResult)>;

// A packet as the log prints it: "[1, 2, 255]".
QString byteListText(const QByteArray &bytes);

} // namespace rv
