#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

/**
 * @brief One finished translation session: an immutable value, usable on any thread.
 *
 * The stored form is a JSON object with the field names as keys, the id as upper-case canonical
 * UUID text and both dates as seconds (with fraction) since 1 January 2001 00:00:00 UTC.
 */
struct TranslationSessionRecord {
    QUuid id;
    QDateTime startedAt;
    QDateTime endedAt;
    /** @brief Active seconds, at least 0. */
    double duration = 0;
    QString sourceID;
    QString sourceName;
    QString sourceLanguage;
    QString targetLanguage;

    /** @brief All eight fields equal; durations compare as numbers (0 == -0). */
    friend bool operator==(const TranslationSessionRecord &, const TranslationSessionRecord &) = default;

    [[nodiscard]] QJsonObject toStoredJson() const;
    /** @brief Needs all eight keys with their JSON types; further keys are ignored. */
    [[nodiscard]] static std::optional<TranslationSessionRecord> fromStoredJson(const QJsonObject &object);

    /** @brief The stored history: compact UTF-8 JSON array, in list order. */
    [[nodiscard]] static QByteArray encodeHistory(const QList<TranslationSessionRecord> &records);
    /**
     * @brief The history from its stored form; none when @p data is no JSON array. An element that
     * is no readable record is left out alone, the others keep their order; @p dropped (if given)
     * tells how many were left out.
     */
    [[nodiscard]] static std::optional<QList<TranslationSessionRecord>> decodeHistory(
        const QByteArray &data, qsizetype *dropped = nullptr);
};

/** @brief Seconds since 1 January 2001 00:00:00 UTC, the reference date of stored dates. */
[[nodiscard]] double secondsSinceReferenceDate(const QDateTime &date);
/** @brief The UTC date @p seconds after 1 January 2001 00:00:00 UTC. */
[[nodiscard]] QDateTime dateFromReferenceSeconds(double seconds);
