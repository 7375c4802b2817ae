/*
 * Sends a choice to the preference's owner and lets the owner's reply move the current value, so
 * with a store `choose` changes nothing here by itself; `following` closes that loop through
 * AppState.
 */
#include "engine/InterfaceLanguage.h"

#include "engine/AppState.h"
#include "platform/core/PropertyChange.h"

#include <utility>

InterfaceLanguage::InterfaceLanguage(UILanguage current, Store store, QObject *parent)
    : QObject(parent)
    , m_current(current)
    , m_store(std::move(store))
{ }

std::unique_ptr<InterfaceLanguage> InterfaceLanguage::following(AppState &state)
{
    auto language = std::make_unique<InterfaceLanguage>(
        state.uiLanguage(), [&state](UILanguage chosen) { state.setUiLanguage(chosen); });
    // Naming the new object as context makes Qt drop the connection when it is destroyed, so the
    // raw pointer captured here never dangles.
    connect(&state, &AppState::uiLanguageChanged, language.get(),
        [&state, target = language.get()] { target->setCurrent(state.uiLanguage()); });
    return language;
}

void InterfaceLanguage::setCurrent(UILanguage language)
{
    changeProperty(this, m_current, language, &InterfaceLanguage::changed);
}

void InterfaceLanguage::choose(UILanguage language)
{
    if (m_store)
        m_store(language);
    else
        setCurrent(language);
}
