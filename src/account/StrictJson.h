#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

/**
 * @brief Decoding helpers with the backend records' rules: a key that is absent or null leaves an
 * optional field empty, a required key must be present, and a value of another JSON type marks
 * the whole record unreadable (through @p ok, which the helpers only ever set to false).
 */
namespace strictjson {

/** @brief The document's top-level object; none when @p data is not one JSON object. */
[[nodiscard]] std::optional<QJsonObject> object(const QByteArray &data);

[[nodiscard]] std::optional<QString> optionalText(const QJsonObject &object, const char *key, bool &ok);
[[nodiscard]] std::optional<QString> requiredText(const QJsonObject &object, const char *key, bool &ok);
[[nodiscard]] std::optional<double> optionalNumber(const QJsonObject &object, const char *key, bool &ok);
[[nodiscard]] std::optional<double> requiredNumber(const QJsonObject &object, const char *key, bool &ok);
/** @brief A whole number that fits in 64 bits; a fraction is another type. */
[[nodiscard]] std::optional<qint64> optionalInteger(const QJsonObject &object, const char *key, bool &ok);
[[nodiscard]] std::optional<QJsonObject> optionalObject(const QJsonObject &object, const char *key, bool &ok);
[[nodiscard]] std::optional<QJsonObject> requiredObject(const QJsonObject &object, const char *key, bool &ok);

} // namespace strictjson
