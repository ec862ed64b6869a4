/*
 * Builds, once per process, the description text the emulated board serves. It reads the stock
 * interface list from a Qt resource and gives each vendor endpoint the next free id after the
 * largest id found anywhere in that list. It inserts each one as a member of its parent object and
 * writes the result back in board key order. Ids are handed out in array order and advance only
 * when the insertion succeeded, so a vendor endpoint whose parent is absent is dropped without
 * leaving a gap in the ids.
 */
#include "builtin_description.h"

#include "description_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rv::usbsim {

namespace {

// Order matters here: it decides which id each entry gets, and the factory-value table takes its
// vendor defaults from this same array.
constexpr VendorEndpoint kVendorEndpoints[5] = {
    {"axis0.motor.config", "gear_ratio", "float", 6.0},
    {"axis0.controller", "input_mit_kp", "float", 0.0},
    {"axis0.controller", "input_mit_kd", "float", 0.0},
    {"can.config", "enable_r120", "bool", 1.0},
    {"config", "comm_intf_mux", "uint8", 0.0},
};

// Recurses through members, inputs and outputs, because function arguments carry ids of their own.
// An entry without a numeric id counts as 0, so an empty list yields 0 and the first vendor id
// then becomes 1.
int largestId(const QJsonArray &entries)
{
    int largest = 0;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        largest = std::max(largest, entry.value(QStringLiteral("id")).toInt(0));
        for (const char *key : {"members", "inputs", "outputs"})
            largest = std::max(largest, largestId(entry.value(QLatin1String(key)).toArray()));
    }
    return largest;
}

// Appends `entry` to the members of the object at `path` (dot-separated) inside `entries`.
// QJsonArray/QJsonObject are values, so the way down is rebuilt on the way back up.
bool appendMember(QJsonArray &entries, QStringView path, const QJsonObject &entry)
{
    // Example: for "axis0.motor.config" the head is "axis0" and the rest, "motor.config", is
    // handled one level down. Only the first entry whose name matches the head is tried; if the
    // deeper search fails there, no sibling is tried.
    const qsizetype dot = path.indexOf(u'.');
    const QStringView head = dot < 0 ? path : path.left(dot);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QJsonObject object = entries.at(i).toObject();
        if (object.value(QStringLiteral("name")).toString() != head)
            continue;
        QJsonArray members = object.value(QStringLiteral("members")).toArray();
        if (dot < 0)
            members.append(entry);
        else if (!appendMember(members, path.mid(dot + 1), entry))
            return false;
        // Both writes are needed at every level, because object and members are copies; without
        // them the appended entry would be lost when the copies go out of scope.
        object.insert(QStringLiteral("members"), members);
        entries.replace(i, object);
        return true;
    }
    return false;
}

QByteArray buildText()
{
    QFile fixture(QStringLiteral(":/rotavisor-usb-sim/interface.json"));
    // Without the resource the board serves an empty JSON array.
    if (!fixture.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("[]");
    // Text that is not a JSON array yields an empty array here, so every vendor entry finds no
    // parent and none is added.
    QJsonArray entries = QJsonDocument::fromJson(fixture.readAll()).array();
    int nextId = largestId(entries) + 1;
    for (const VendorEndpoint &vendor : kVendorEndpoints) {
        const QJsonObject entry{
            {QStringLiteral("name"), QLatin1String(vendor.name)},
            {QStringLiteral("id"), nextId},
            {QStringLiteral("type"), QLatin1String(vendor.type)},
            {QStringLiteral("access"), QStringLiteral("rw")},
        };
        if (appendMember(entries, QString::fromLatin1(vendor.parentPath), entry))
            ++nextId;
    }
    return descriptionText(entries);
}

} // namespace

// Returns the array itself by reference, so its size of five is part of the type and callers can
// range over it directly.
const VendorEndpoint (&vendorEndpoints())[5]
{
    return kVendorEndpoints;
}

const QByteArray &builtinDescriptionText()
{
    // The function-local static is built on first use and shared afterwards, and C++ makes its
    // first initialisation thread-safe.
    static const QByteArray text = buildText();
    return text;
}

} // namespace rv::usbsim
