// Arbitrary motor replies through the identification-string decoder.
//
// Input: [key count n][n little-endian 16-bit keys][reply bytes...], so string keys, keys of
// other types and their order all vary.
//
// A decode must stay inside the reply: the strings it returns, each with its terminating 0 byte,
// never add up to more bytes than the reply holds (the status byte may be the last terminator),
// and no returned string contains a 0 character.
#include "fuzz_check.h"
#include "motor/reply_decoding.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using rv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t count = data[0] % 16;
    std::size_t at = 1;
    std::vector<int> keys;
    for (std::size_t i = 0; i < count && at + 2 <= size; ++i, at += 2)
        keys.push_back(data[at] | (data[at + 1] << 8));
    const QByteArray reply(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(size - at));

    const auto decoded = rv::decodeManufactureReply(keys, reply);
    check(decoded.values.size() <= keys.size(), "more strings than keys");
    std::size_t used = 0;
    for (const auto &[key, text] : decoded.values) {
        check((key & 0x38) == 0x20, "a string for a key of another type");
        check(!text.contains(QChar(0)), "a string runs over its terminator");
        used += static_cast<std::size_t>(text.size()) + 1;
    }
    check(used <= static_cast<std::size_t>(reply.size()), "strings longer than the reply");
    return 0;
}
