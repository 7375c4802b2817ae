/*
 * Reads typed fields from a JSON object while collecting type errors in one flag. The optional
 * readers hand take() a type check and a conversion; the required ones pass the optional result on
 * to require(). A caller sets ok to true, reads the fields it needs and can test ok once at the
 * end, since nothing here sets it back to true.
 */
#include "account/StrictJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace strictjson {

namespace {

// Absent and null both mean "no value"; anything else must have the expected type.
template<typename T, typename Check, typename Convert>
std::optional<T> take(const QJsonObject &object, const char *key, bool &ok, Check check, Convert convert)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!check(value)) {
        // A wrong type returns none as a missing key does; ok alone tells the two apart.
        ok = false;
        return std::nullopt;
    }
    return convert(value);
}

template<typename T> std::optional<T> require(std::optional<T> value, bool &ok)
{
    // Covers absent, null and wrongly typed keys alike, as take() returned none for each. An empty
    // text or 0 is a value and passes.
    if (!value)
        ok = false;
    return value;
}

} // namespace

std::optional<QJsonObject> object(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Empty data is a parse error and an array at the top is no object; both give none.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> optionalText(const QJsonObject &object, const char *key, bool &ok)
{
    return take<QString>(
        object, key, ok, [](const QJsonValue &v) { return v.isString(); },
        [](const QJsonValue &v) { return v.toString(); });
}

std::optional<QString> requiredText(const QJsonObject &object, const char *key, bool &ok)
{
    return require(optionalText(object, key, ok), ok);
}

std::optional<double> optionalNumber(const QJsonObject &object, const char *key, bool &ok)
{
    return take<double>(
        object, key, ok, [](const QJsonValue &v) { return v.isDouble(); },
        [](const QJsonValue &v) { return v.toDouble(); });
}

std::optional<double> requiredNumber(const QJsonObject &object, const char *key, bool &ok)
{
    return require(optionalNumber(object, key, ok), ok);
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const char *key, bool &ok)
{
    return take<qint64>(
        object, key, ok,
        [](const QJsonValue &v) {
            if (!v.isDouble())
                return false;
            const double d = v.toDouble();
            // The bound stays below 2^63 (about 9.22e18), from where the conversion to qint64
            // would be undefined. 5.0 passes as 5; 5.5 fails because truncation changes it.
            return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
        },
        [](const QJsonValue &v) { return qint64(v.toDouble()); });
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const char *key, bool &ok)
{
    return take<QJsonObject>(
        object, key, ok, [](const QJsonValue &v) { return v.isObject(); },
        [](const QJsonValue &v) { return v.toObject(); });
}

std::optional<QJsonObject> requiredObject(const QJsonObject &object, const char *key, bool &ok)
{
    return require(optionalObject(object, key, ok), ok);
}

} // namespace strictjson
