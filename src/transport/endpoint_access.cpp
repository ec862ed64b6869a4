/*
 * Reads, writes and calls single endpoints of the device tree, and turns each into a UsbResult
 * that says whether the request reached the device. Each operation first looks the path up with
 * the transport's find(). It then wraps the wire call in a UsbWireCheck and consults its ok()
 * afterwards, so a failure the call did not report still fails the operation. writeRefusal() vets
 * a write before anything goes out. asStored() trims float results to the digits of a single.
 */
#include "transport/endpoint_access.h"

#include "transport/usb_transport.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

namespace rv {

namespace {

// The only non-integer type that writeRefusal() accepts and that writeEndpoint() sends as a
// single.
const QString kFloat = QStringLiteral("float");

// Inclusive bounds; std::int64_t holds every bound listed below, uint32's 4294967295 included.
struct IntegerRange
{
    std::int64_t low;
    std::int64_t high;
};

// The integer types a 4-byte write carries whole, with the values they hold.
std::optional<IntegerRange> integerRange(const QString &type)
{
    if (type == QLatin1String("bool"))
        return IntegerRange{0, 1};
    if (type == QLatin1String("int8"))
        return IntegerRange{std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max()};
    if (type == QLatin1String("uint8"))
        return IntegerRange{0, std::numeric_limits<std::uint8_t>::max()};
    if (type == QLatin1String("int16"))
        return IntegerRange{std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    if (type == QLatin1String("uint16"))
        return IntegerRange{0, std::numeric_limits<std::uint16_t>::max()};
    if (type == QLatin1String("int32"))
        return IntegerRange{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    if (type == QLatin1String("uint32"))
        return IntegerRange{0, std::numeric_limits<std::uint32_t>::max()};
    // Float, int64, uint64 and any unknown name get no range, so writeRefusal() accepts only float
    // among them.
    return std::nullopt;
}

// The transport reads 2 and 4 bytes as signed; an unsigned property shows its real value.
Number unsignedAsStored(const QString &type, const Number &n)
{
    // Reals and non-negative integers pass unchanged; only a negative integer can be an unsigned
    // value that was read as signed.
    if (!n.isInteger() || n.toInt() >= 0)
        return n;
    // Example: a uint16 holding 65535 arrives as -1, and -1 + 65536 gives 65535.
    if (type == QLatin1String("uint16"))
        return Number::integer(n.toInt() + (std::int64_t{1} << 16));
    if (type == QLatin1String("uint32"))
        return Number::integer(n.toInt() + (std::int64_t{1} << 32));
    // Signed and 8-bit types keep their negative values.
    return n;
}

QString typeName(const Endpoint &node)
{
    // Used only in refusal text, where a node without a type is called an object.
    return node.type().isEmpty() ? QStringLiteral("object") : node.type();
}

} // namespace

// Narrows the value to float and prints it with std::to_chars, which gives the shortest decimal
// that reads back as the same float. It then parses that text back into a double.
Number asStored(const Number &n)
{
    if (n.isInteger())
        return n;
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(n.toDouble()));
    double shortest = 0.0;
    // If either conversion fails, the widened value is returned unchanged rather than a zero.
    if (written.ec != std::errc() || std::from_chars(buffer, written.ptr, shortest).ec != std::errc())
        return n;
    return Number::real(shortest);
}

// The checks run in a fixed order: existence, writable type, access, finiteness, range. The first
// one that fails names the refusal.
QString writeRefusal(const Endpoint *node, const Number &value)
{
    if (!node)
        return QStringLiteral("no such endpoint");
    const QString &type = node->type();
    const auto range = integerRange(type);
    // A node with children, one without an id, or one of a type with no range other than float is
    // not a single value to write.
    if (node->hasChildren() || node->id() == Endpoint::kNoId || (!range && type != kFloat))
        return QStringLiteral("not a writable value (") + typeName(*node) + QLatin1Char(')');
    if (!node->access().contains(QLatin1Char('w')))
        return QStringLiteral("read-only");
    const double d = value.toDouble();
    // Only a real can be infinite or NaN; an integer value skips this test.
    if (value.isReal() && !std::isfinite(d))
        return QStringLiteral("not a finite number");
    if (range) {
        // The bounds are checked on toInt(), the value the write will send, not on the double.
        const std::int64_t i = value.toInt();
        if (i < range->low || i > range->high)
            return QStringLiteral("out of range for %1 (%2..%3)").arg(type).arg(range->low).arg(range->high);
    } else if (std::fabs(d) > std::numeric_limits<float>::max()) {
        return QStringLiteral("out of range for float");
    }
    return {};
}

UsbResult<Number> readEndpoint(UsbTransport &transport, const EndpointPath &path)
{
    using Result = UsbResult<Number>;
    // The node is needed after the read, because its type decides the unsigned correction.
    const Endpoint *node = transport.find(path);
    if (!node)
        return Result::failure(QStringLiteral("no such endpoint"));
    // The transport's checked read catches a failed or short answer; the failure count catches a
    // connection that gave up on the way.
    const UsbWireCheck check(transport);
    const auto value = transport.readOnWire(path);
    // A failure the transport's read reports itself is passed on with its own message.
    if (!value)
        return value;
    if (!check.ok())
        return Result::failure(QStringLiteral("USB read failed"));
    // asStored() leaves integers alone and unsignedAsStored() leaves reals alone, so each value
    // gets at most one of the two changes.
    return Result::success(unsignedAsStored(node->type(), asStored(value.value())));
}

UsbResult<Number> writeEndpoint(UsbTransport &transport, const EndpointPath &path, const Number &value)
{
    using Result = UsbResult<Number>;
    // node may be null here; it is dereferenced only after writeRefusal() has returned empty,
    // which it never does for null.
    const Endpoint *node = transport.find(path);
    if (const QString refusal = writeRefusal(node, value); !refusal.isEmpty())
        return Result::failure(refusal);
    const bool isFloat = node->type() == kFloat;
    // Example: 12.7 to an int16 goes out as Number::integer(12); to a float it goes out as the
    // nearest single to 12.7.
    const Number sent = isFloat ? asStored(Number::real(value.toDouble())) : Number::integer(value.toInt());
    const UsbWireCheck check(transport);
    // No result is taken from oSet; only the check around it tells whether the write failed.
    transport.oSet(path, sent);
    if (!check.ok())
        return Result::failure(QStringLiteral("USB write failed"));
    return Result::success(sent);
}

UsbResult<std::vector<Number>> callEndpoint(UsbTransport &transport, const EndpointPath &path,
                                            const Endpoint::Arguments &arguments)
{
    using Result = UsbResult<std::vector<Number>>;
    if (!transport.find(path))
        return Result::failure(QStringLiteral("no such endpoint"));
    const UsbWireCheck check(transport);
    auto results = transport.oCall(path, arguments);
    if (!results)
        return results;
    if (!check.ok())
        return Result::failure(QStringLiteral("USB call failed"));
    // Each result is trimmed like a read, so float results show only single digits.
    std::vector<Number> stored;
    for (const Number &result : results.value())
        stored.push_back(asStored(result));
    return Result::success(std::move(stored));
}

} // namespace rv
