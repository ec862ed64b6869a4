/*
 * Serialises a JSON array as compact text by hand, recursing through objects and arrays, so object
 * keys come out in a fixed leading order instead of Qt's sorted order. Scalars and key names still
 * go through Qt's own compact writer, so their escaping and number spelling match Qt's.
 */
#include "description_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace rv::usbsim {

namespace {

void writeValue(QByteArray &out, const QJsonValue &value);

// Scalars (strings, numbers, booleans, null) in Qt's compact spelling, which is plain JSON.
void writeScalar(QByteArray &out, const QJsonValue &value)
{
    // QJsonDocument writes only arrays or objects, so the value is wrapped in a one-element array
    // and the brackets are cut off. For example, the number 5 gives [5], and the slice keeps 5.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += wrapped.mid(1, wrapped.size() - 2);
}

void writeObject(QByteArray &out, const QJsonObject &object)
{
    static const QStringList kLeadingKeys = {
        QStringLiteral("name"),    QStringLiteral("id"),     QStringLiteral("type"),
        QStringLiteral("access"),  QStringLiteral("members"), QStringLiteral("inputs"),
        QStringLiteral("outputs"),
    };
    // Leading keys present in the object come first, in kLeadingKeys order, and the remaining keys
    // follow in the order keys() returns them.
    QStringList order;
    for (const QString &key : kLeadingKeys)
        if (object.contains(key))
            order.append(key);
    for (const QString &key : object.keys())
        if (!kLeadingKeys.contains(key))
            order.append(key);

    out += '{';
    bool first = true;
    for (const QString &key : order) {
        // A comma goes before every element but the first, so empty objects and arrays come out as
        // {} and [].
        if (!first)
            out += ',';
        first = false;
        writeScalar(out, QJsonValue(key));
        out += ':';
        writeValue(out, object.value(key));
    }
    out += '}';
}

void writeArray(QByteArray &out, const QJsonArray &array)
{
    out += '[';
    bool first = true;
    for (const QJsonValue &value : array) {
        if (!first)
            out += ',';
        first = false;
        writeValue(out, value);
    }
    out += ']';
}

void writeValue(QByteArray &out, const QJsonValue &value)
{
    if (value.isObject())
        writeObject(out, value.toObject());
    else if (value.isArray())
        writeArray(out, value.toArray());
    else
        writeScalar(out, value);
}

} // namespace

QByteArray descriptionText(const QJsonArray &entries)
{
    QByteArray out;
    writeArray(out, entries);
    return out;
}

} // namespace rv::usbsim
