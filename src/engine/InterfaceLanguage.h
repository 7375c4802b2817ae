#pragma once

#include "engine/Localization.h"

#include <QObject>

#include <functional>
#include <memory>

class AppState;

/**
 * @brief The interface language as the models that need only it see it: the current language,
 * whether it is Russian, one signal when it changes, and the user's choice of another.
 *
 * It follows the stored preference (`setCurrent`, fed by whoever owns the preference) and hands a
 * choice to that owner (`choose`), who stores it and feeds the result back; so every model hears
 * one change, in one order, whichever window the choice came from. `following` builds one fed by
 * the program's model.
 *
 * Ownership: owns its store function only; the program makes one and every model that reads it is
 * given a reference (they must not outlive it). Thread affinity: the GUI thread only.
 */
class InterfaceLanguage : public QObject
{
    Q_OBJECT

public:
    /** @brief Keeps a chosen language (and reports it back through `setCurrent`). */
    using Store = std::function<void(UILanguage)>;

    /** @brief Starts at @p current; a choice goes to @p store, or straight to `setCurrent` without one. */
    explicit InterfaceLanguage(UILanguage current, Store store = {}, QObject *parent = nullptr);

    /** @brief One that follows @p state's interface language and stores choices there; @p state outlives it. */
    [[nodiscard]] static std::unique_ptr<InterfaceLanguage> following(AppState &state);

    [[nodiscard]] UILanguage current() const { return m_current; }
    [[nodiscard]] bool isRussian() const { return m_current == UILanguage::ru; }

    /** @brief The stored preference is now @p language; `changed` when it differs. */
    void setCurrent(UILanguage language);
    /** @brief The user chose @p language, also the one already shown (it is stored again). */
    void choose(UILanguage language);

Q_SIGNALS:
    void changed();

private:
    UILanguage m_current;
    Store m_store;
};
