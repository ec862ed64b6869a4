#pragma once

#include "common/number.h"
#include "common/ordered_map.h"
#include "odrive/usb_result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace rv {

class ODrive;

// One node of a device's endpoint tree, as its JSON interface description lists it: a property
// (id and wire type), an object (members, no id) or a function (id, inputs, outputs). Children
// keep the description's order; the tree owns its nodes and refers to the device without owning it.
//
// Only a node without children and with an id is ever read, written or called. Type failures
// come back as results ("Not a float", "Not an int", "Not a function"); failures on the wire are
// the device's to log and read as 0.
class Endpoint
{
public:
    using Children = OrderedMap<QString, std::unique_ptr<Endpoint>>;
    using Arguments = std::vector<Number>;

    static constexpr int kNoId = -1;

    Endpoint(ODrive *device, int id, QString type);

    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;

    ODrive *device() const { return m_device; }
    int id() const { return m_id; }
    const QString &type() const { return m_type; }
    // The description's access text ("r", "rw", ...); empty when it gave none.
    const QString &access() const { return m_access; }
    void setAccess(QString access) { m_access = std::move(access); }
    const Children &children() const { return m_children; }
    const std::vector<std::unique_ptr<Endpoint>> &inputs() const { return m_inputs; }
    const std::vector<std::unique_ptr<Endpoint>> &outputs() const { return m_outputs; }
    bool hasChildren() const { return !m_children.empty(); }

    // The child of that name, or null.
    Endpoint *operator[](const QString &name) const;
    // Walks member names from this node; null as soon as a name is missing. The empty path is
    // this node.
    Endpoint *descendant(const QStringList &path);

    // A later node of the same name replaces the earlier one where it stands. Returns the node
    // now held under the name.
    Endpoint &addChild(const QString &name, std::unique_ptr<Endpoint> child);
    Endpoint &addInput(std::unique_ptr<Endpoint> input);
    Endpoint &addOutput(std::unique_ptr<Endpoint> output);

    // Reads a "float" property.
    UsbResult<double> toFloat() const;
    // Reads an integer property by the size of its type: 4 bytes for "uint32"/"int32", 2 bytes for
    // "uint16", one unsigned byte for "uint8"/"int8"/"bool", each read as its type says (uint32
    // and uint16 unsigned, int32 signed). Other integer types (64-bit ones, for instance) cannot
    // be read.
    UsbResult<std::int64_t> toInt() const;
    // Writes a "float" property; does nothing on any other node.
    void setF(double value) const;
    // Writes four bytes to an integer or "bool" property (any type name containing "int");
    // does nothing on any other node.
    void setI(std::int64_t value) const;

    // Writes the arguments to the inputs in order, triggers the function and reads its outputs.
    // Float inputs take any number (an integer is widened), integer inputs only integers; inputs
    // of other types are skipped. Arguments are checked before anything is sent. Results are reals
    // for float outputs and integers for integer and bool outputs, in order; other outputs are
    // skipped.
    UsbResult<std::vector<Number>> callFunction(const Arguments &arguments) const;

    static bool isIntegerType(const QString &type);
    // Read size of a type, 0 when it cannot be read as an integer.
    static int intReadSize(const QString &type);

private:
    bool isAccessible() const { return m_device && !hasChildren() && m_id != kNoId; }
    std::uint16_t wireId() const { return static_cast<std::uint16_t>(m_id); }

    ODrive *m_device;
    int m_id;
    QString m_type;
    QString m_access;
    Children m_children;
    std::vector<std::unique_ptr<Endpoint>> m_inputs;
    std::vector<std::unique_ptr<Endpoint>> m_outputs;
};

} // namespace rv
