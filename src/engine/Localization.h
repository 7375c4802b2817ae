#pragma once

#include "engine/EngineStatus.h"

#include <QHash>
#include <QMetaType>
#include <QString>

#include <optional>

/** @brief The interface language; Russian is the default. Raw values "ru" and "en". */
enum class UILanguage {
    ru,
    en,
};

[[nodiscard]] inline QString rawValue(UILanguage language)
{
    return language == UILanguage::en ? QStringLiteral("en") : QStringLiteral("ru");
}

/** @brief "ru" or "en"; none for any other text (no case folding). */
[[nodiscard]] inline std::optional<UILanguage> uiLanguageFromRaw(const QString &raw)
{
    if (raw == u"ru")
        return UILanguage::ru;
    if (raw == u"en")
        return UILanguage::en;
    return std::nullopt;
}

/**
 * @brief The interface texts of one language: two constant tables, `ru()` and `en()`, built once on
 * first use and never changed. Plain values, readable from any thread.
 */
struct Strings {
    QString audioSource;
    QString tabMic;
    QString tabSystem;
    QString tabApps;
    QString micTitle;
    QString micSub;
    QString systemTitle;
    QString systemSub;
    QString permissionHint;
    QString allTabs;
    QString tabHint;
    QString translation;
    QString start;
    QString stop;
    QString quit;
    QString statusIdle;
    QString statusConnecting;
    QString statusListening;
    QString statusTranslating;
    QString statusStandby;
    QString statusError;
    /** @brief English language name to display name; empty in English, which shows the names themselves. */
    QHash<QString, QString> languageNames;

    [[nodiscard]] static const Strings &ru();
    [[nodiscard]] static const Strings &en();
    /** @brief The table of @p language. */
    [[nodiscard]] static const Strings &forLanguage(UILanguage language);

    /** @brief The status text of @p status in this table. */
    [[nodiscard]] QString statusText(EngineStatus status) const;
    /** @brief The display name of an English language name: its entry in `languageNames`, else itself. */
    [[nodiscard]] QString displayName(const QString &englishName) const;
};

Q_DECLARE_METATYPE(UILanguage)
