#pragma once

#include "engine/Localization.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantHash>

class QSettings;

/**
 * @brief The engine's stored settings and statistics as the model reads them once at its creation,
 * with the stored-type rules, defaults and the one-time volume-scale migration. GUI thread only.
 *
 * Keys are plain names in the program's QSettings. Values written by QSettings come back as text
 * after a restart, so a boolean is accepted as a boolean or as the text "true"/"false", numbers as
 * numbers or their decimal text, a date only as a date, the history only as bytes.
 */
struct EngineSettings {
    QString sourceID = QStringLiteral("mic");
    QString targetLanguage = QStringLiteral("English");
    QString sourceLanguage = QStringLiteral("Auto");
    QString voice = QStringLiteral("marin");
    UILanguage uiLanguage = UILanguage::ru;
    bool dimmingEnabled = true;
    bool sourceAudioMuted = false;
    /** @brief After the migration, clamped to 0...1. */
    float volume = 0.2f;
    qint64 completedSessionCount = 0;
    double totalTranslationSeconds = 0;
    /** @brief Invalid when none is stored. */
    QDateTime lastSessionAt;
    QList<TranslationSessionRecord> sessionHistory;
    /** @brief Stored records that could not be read and are not in sessionHistory. */
    qsizetype unreadableHistoryRecords = 0;

    /**
     * @brief Reads every key in the model's order and runs the volume migration, which stores the
     * migrated volume and the scale version 2 when the stored version is at most 1. History
     * records that cannot be read are left out with one log line.
     */
    [[nodiscard]] static EngineSettings load(QSettings &settings);

    /** @brief The values of the keys below that @p settings holds, as it reads them back. */
    [[nodiscard]] static QVariantHash storedValues(QSettings &settings);

    /**
     * @brief What load() makes of @p stored (from storedValues()), without writing anything;
     * @p migrated (if given) tells whether load() stores the migrated volume and scale version.
     */
    [[nodiscard]] static EngineSettings fromStored(const QVariantHash &stored, bool *migrated = nullptr);

    /** @brief @p volume raised to 0 (not a number included) and lowered to 1. */
    [[nodiscard]] static float clampVolume(float volume);

    static constexpr const char *sourceIDKey = "sourceID";
    static constexpr const char *targetLanguageKey = "targetLanguage";
    static constexpr const char *sourceLanguageKey = "sourceLanguage";
    static constexpr const char *voiceKey = "voice";
    static constexpr const char *uiLanguageKey = "uiLang";
    static constexpr const char *dimmingEnabledKey = "dimmingEnabled";
    static constexpr const char *sourceAudioMutedKey = "sourceAudioMuted";
    static constexpr const char *volumeKey = "translationVolume";
    static constexpr const char *volumeScaleVersionKey = "translationVolumeScaleVersion";
    static constexpr const char *completedSessionCountKey = "completedSessionCount";
    static constexpr const char *totalTranslationSecondsKey = "totalTranslationSeconds";
    static constexpr const char *lastSessionAtKey = "lastSessionAt";
    static constexpr const char *sessionHistoryKey = "translationSessionHistory";
};
