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
     * @brief Maps with "code" ("RU", "EN"), "tooltip" (fixed, whatever the interface language) and
     * "language" (a UILanguage): a list that never changes, so a view that shows the selection
     * through its own binding keeps its buttons (and their animations) across a switch.
     */
    [[nodiscard]] static QVariantList buttons();

    /** @brief The code a button of @p language shows: "RU" or "EN". */
    [[nodiscard]] static QString code(UILanguage language);

    /** @brief The tooltip of a language's button: "Русский" or "English". */
    [[nodiscard]] static QString tooltip(UILanguage language);
};
