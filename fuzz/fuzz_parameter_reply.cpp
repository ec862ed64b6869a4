// Arbitrary motor replies through the parameter and runtime-register decoders, in both link
// modes, for the full parameter set and for id lists cut from the input.
//
// Input: [control][reply bytes...]. Bit 0 of the control byte picks USB mode; bits 1-7 cut that
// many ids off the end of the parameter set (the decoders must stay in bounds for any id list).
//
// Whatever the bytes, a decode must neither read outside the reply nor claim more values than
// the reply holds, and a complete decode must account for every requested id.
#include "fuzz_check.h"
#include "motor/parameter_set.h"
#include "motor/reply_decoding.h"
#include "motor/runtime_registers.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using rv::fuzz::check;

template <typename Values>
void checkDecode(const rv::Decoded<Values> &decoded, std::size_t requested, std::size_t replyBytes,
                 std::size_t minBytesPerValue)
{
    check(decoded.values.size() <= requested, "more values than ids");
    check(decoded.complete() || decoded.values.size() < requested, "an error after every id was decoded");
    const std::size_t valueBytes = replyBytes == 0 ? 0 : replyBytes - 1;
    check(decoded.values.size() * minBytesPerValue <= valueBytes, "values decoded from bytes the reply lacks");
    for (const auto &[id, value] : decoded.values)
        (void)value.toText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool usb = data[0] & 1;
    const std::size_t cut = data[0] >> 1;
    const QByteArray reply(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const auto replyBytes = static_cast<std::size_t>(reply.size());

    static const std::vector<int> allIds = rv::defaultParameters().keys();
    const std::vector<int> ids(allIds.begin(), allIds.end() - static_cast<std::ptrdiff_t>(std::min(cut, allIds.size())));
    const auto parameters = rv::decodeParameterReply(ids, reply, usb);
    checkDecode(parameters, ids.size(), replyBytes, usb ? 5 : 4);
    if (parameters.complete())
        check(parameters.values.keys() == ids, "complete decode lost an id");

    static const std::vector<int> keys = rv::defaultRuntimeRecord().keys();
    const auto registers = rv::decodeRuntimeReply(keys, reply, usb);
    checkDecode(registers, keys.size(), replyBytes, usb ? 5 : 1);
    return 0;
}
