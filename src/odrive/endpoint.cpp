/*
 * Implements the endpoint tree node: name and path lookup, adding children, inputs and outputs,
 * and typed reads, writes and calls that go through the owning device by the node's id cut to 16
 * bits. Each read, write or call first checks isAccessible (a device, no children, an id) and the
 * node's type; a failed check gives a failure result or, for the setters, does nothing.
 * callFunction chains these: setF or setI on each input, the device's call, then toFloat or toInt
 * on each output.
 */
#include "odrive/endpoint.h"

#include "odrive/odrive.h"

namespace rv {

namespace {

// Compared with the description's type text; "bool" counts as an integer type below.
const QString kFloat = QStringLiteral("float");
const QString kBool = QStringLiteral("bool");
const QString kFunction = QStringLiteral("function");

QString notAFloat() { return QStringLiteral("Not a float"); }
QString notAnInt() { return QStringLiteral("Not an int"); }
QString notAFunction() { return QStringLiteral("Not a function"); }

} // namespace

Endpoint::Endpoint(ODrive *device, int id, QString type) : m_device(device), m_id(id), m_type(std::move(type))
{
}

Endpoint *Endpoint::operator[](const QString &name) const
{
    // The map hands back a pointer to the held unique_ptr, null when no child has that name.
    const auto *child = m_children.get(name);
    return child ? child->get() : nullptr;
}

Endpoint *Endpoint::descendant(const QStringList &path)
{
    Endpoint *node = this;
    for (const QString &name : path) {
        // Each step searches only the current node's direct children, so {"a", "b"} takes two
        // lookups.
        node = (*node)[name];
        if (!node)
            return nullptr;
    }
    return node;
}

Endpoint &Endpoint::addChild(const QString &name, std::unique_ptr<Endpoint> child)
{
    // The reference is taken before the move, because `child` is empty afterwards; the node itself
    // keeps its address inside the map.
    Endpoint &node = *child;
    m_children.insert(name, std::move(child));
    return node;
}

Endpoint &Endpoint::addInput(std::unique_ptr<Endpoint> input)
{
    m_inputs.push_back(std::move(input));
    return *m_inputs.back();
}

Endpoint &Endpoint::addOutput(std::unique_ptr<Endpoint> output)
{
    m_outputs.push_back(std::move(output));
    return *m_outputs.back();
}

bool Endpoint::isIntegerType(const QString &type)
{
    // Any name containing "int" matches, so "uint64" passes here while intReadSize gives 0 for it:
    // setI writes it but toInt refuses it.
    return type.contains(QStringLiteral("int")) || type == kBool;
}

int Endpoint::intReadSize(const QString &type)
{
    // "int16" is not listed, so it falls through to 0 and cannot be read.
    if (type == QStringLiteral("uint32") || type == QStringLiteral("int32"))
        return 4;
    if (type == QStringLiteral("uint16"))
        return 2;
    if (type == QStringLiteral("uint8") || type == QStringLiteral("int8") || type == kBool)
        return 1;
    return 0;
}

UsbResult<double> Endpoint::toFloat() const
{
    if (!isAccessible() || m_type != kFloat)
        return UsbResult<double>::failure(notAFloat());
    // A wrong type fails without touching the device.
    return UsbResult<double>::success(m_device->getFloat(wireId()));
}

UsbResult<std::int64_t> Endpoint::toInt() const
{
    const int size = intReadSize(m_type);
    if (!isAccessible() || size == 0)
        return UsbResult<std::int64_t>::failure(notAnInt());
    // A uint16 whose raw value comes back as -1 becomes -1 + 65536 = 65535.
    std::int64_t value = m_device->getInt(wireId(), size);
    // The device answers its bytes; an unsigned endpoint means them unsigned. Read signed, a
    // node id of 4294967295 would show as -1 and be written back as -1.
    if (value < 0 && m_type == QStringLiteral("uint32"))
        value += std::int64_t{1} << 32;
    else if (value < 0 && m_type == QStringLiteral("uint16"))
        value += std::int64_t{1} << 16;
    return UsbResult<std::int64_t>::success(value);
}

void Endpoint::setF(double value) const
{
    if (isAccessible() && m_type == kFloat)
        m_device->setFloat(wireId(), value);
}

void Endpoint::setI(std::int64_t value) const
{
    if (isAccessible() && isIntegerType(m_type))
        m_device->setInt(wireId(), value);
}

UsbResult<std::vector<Number>> Endpoint::callFunction(const Arguments &arguments) const
{
    using Result = UsbResult<std::vector<Number>>;
    // The argument count must match the input count exactly; a function with no inputs takes an
    // empty list.
    if (!isAccessible() || m_type != kFunction || arguments.size() != m_inputs.size())
        return Result::failure(notAFunction());

    // A half-written argument list would leave the device with a mix of old and new inputs, so
    // every argument is checked before the first write.
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        const QString &type = m_inputs[i]->type();
        // Float inputs accept any Number; inputs of other, non-integer types pass unchecked and
        // are skipped when writing.
        if (type != kFloat && isIntegerType(type) && !arguments[i].isInteger())
            return Result::failure(notAnInt());
    }
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        const Endpoint &input = *m_inputs[i];
        if (input.type() == kFloat)
            input.setF(arguments[i].toDouble());
        else if (isIntegerType(input.type()))
            input.setI(arguments[i].toInt());
    }

    // Every input has been written before the device triggers the function.
    m_device->callFunction(wireId());

    std::vector<Number> results;
    for (const auto &output : m_outputs) {
        if (output->type() == kFloat) {
            const auto value = output->toFloat();
            // The first output that fails to read discards the results read so far; the function
            // has already run by then.
            if (!value)
                return Result::failure(value.error());
            results.push_back(Number::real(value.value()));
        } else if (isIntegerType(output->type())) {
            const auto value = output->toInt();
            if (!value)
                return Result::failure(value.error());
            results.push_back(Number::integer(value.value()));
        }
    }
    return Result::success(std::move(results));
}

} // namespace rv
