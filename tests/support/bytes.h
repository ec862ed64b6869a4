#pragma once

#include <QByteArray>

#include <initializer_list>

namespace rv::test {

// A byte array from a list of values, for writing packets in tests: bytes({0x29, 0x00}).
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

} // namespace rv::test
