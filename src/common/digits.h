#pragma once

#include <cstdint>

namespace rv {

// Writes `value` in decimal at `out`, zero-padded to at least `width` digits, and returns the
// position after it. For texts written on every log line, where a printf costs more than the
// line itself. `out` must have room for max(width, 20) characters.
inline char *writeDigits(char *out, std::uint64_t value, int width = 1)
{
    char reversed[20];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = width - n; pad > 0; --pad)
        *out++ = '0';
    while (n > 0)
        *out++ = reversed[--n];
    return out;
}

// A signed value, with its minus sign; the most negative value included.
inline char *writeSigned(char *out, std::int64_t value)
{
    if (value < 0)
        *out++ = '-';
    return writeDigits(out, value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
}

// A zero-terminated text, without its terminator.
inline char *writeText(char *out, const char *text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

} // namespace rv
