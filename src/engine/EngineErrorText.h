#pragma once

#include "engine/Localization.h"

#include <QString>

/**
 * @brief What the error card says about a session's failure, in the interface language.
 *
 * The engine keeps and logs its failures in English, as the sound server, the realtime service,
 * the network and the account put them ("connection lost: Connection refused"). The card puts a
 * lead of the interface language before that detail ("Связь с сервисом перевода прервалась:
 * Connection refused"): the lead says what failed, the detail (a library's or a service's own
 * words) stays for the one who looks further. A text the engine does not know came from the
 * realtime service itself, and is led as the service's error. Plain function, any thread.
 */
class EngineErrorText
{
public:
    /** @brief @p failure (an engine failure text, as `AppState::errorMessage`) for the card; empty stays empty. */
    [[nodiscard]] static QString localized(const QString &failure, UILanguage language);

    /** @brief The engine's lead of a client-secret failure, before the account's own text. */
    static constexpr QStringView secretFailureLead = u"client secret request failed: ";
};
