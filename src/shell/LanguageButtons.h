#pragma once

#include "engine/Localization.h"

#include <QString>
#include <QVariantList>

/**
 * @brief The interface-language switch every window shows, RU then EN: what its buttons say and
 * which one is selected. Stateless; usable from any thread.
 */
class LanguageButtons
{
public:
    LanguageButtons() = delete;

    /**
     * @brief Maps with "code" ("RU", "EN"), "tooltip" (fixed, whatever the interface language),
     * "language" (a UILanguage) and "selected" (it is @p current).
     */
    [[nodiscard]] static QVariantList forLanguage(UILanguage current);

    /** @brief The tooltip of a language's button: "Русский" or "English". */
    [[nodiscard]] static QString tooltip(UILanguage language);
};
