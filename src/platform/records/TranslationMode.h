#pragma once

#include <QString>

#include <optional>

/** @brief The realtime service's two ways of translating. Raw values "sync" and "voice". */
enum class TranslationMode {
    sync,
    voice,
};

/** @brief "sync" or "voice", as sent to the backend. */
[[nodiscard]] inline QString rawValue(TranslationMode mode)
{
    return mode == TranslationMode::sync ? QStringLiteral("sync") : QStringLiteral("voice");
}

/** @brief The mode for a raw value; none for any other text. */
[[nodiscard]] inline std::optional<TranslationMode> translationModeFromRaw(const QString &raw)
{
    if (raw == u"sync")
        return TranslationMode::sync;
    if (raw == u"voice")
        return TranslationMode::voice;
    return std::nullopt;
}
