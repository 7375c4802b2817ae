/*
 * Compares the start of a failure with a table of the engine's English beginnings; the first match
 * supplies the lead, and the remainder becomes the detail. A text that matches nothing is kept
 * whole behind the service's lead. The table repeats the engine's wording literally, so a
 * beginning changed where the failure is made must change here too, or the text is shown as a
 * service error.
 */
#include "engine/EngineErrorText.h"

#include "engine/LocalizedText.h"

#include <array>

namespace {

// One row of the table. `engine` is a view that owns nothing, so it must point to text with static
// lifetime, as the literals do.
struct Lead {
    // How the engine's text begins; what follows is the detail.
    QStringView engine;
    LocalizedText text;
    // The text says it all: it replaces the engine's text whole.
    bool whole = false;
};

// Longer beginnings before the shorter ones they start with.
constexpr std::array leads {
    Lead {u"cannot reach the service", {u"Сервис перевода недоступен", u"The translation service cannot be reached"}},
    Lead {u"connection lost while sending audio",
        {u"Связь с сервисом перевода прервалась", u"The connection to the translation service was lost"}},
    Lead {u"connection lost: ",
        {u"Связь с сервисом перевода прервалась", u"The connection to the translation service was lost"}},
    Lead {u"socket closed ", {u"Сервис перевода закрыл соединение", u"The translation service closed the connection"}},
    Lead {u"mic engine failed: ", {u"Ошибка записи с микрофона", u"The microphone could not be recorded"}},
    Lead {u"audio capture failed: ", {u"Ошибка записи звука", u"The sound could not be recorded"}},
    Lead {u"audio output switch failed: ",
        {u"Не удалось переключить вывод звука", u"The sound output could not be switched"}},
    Lead {u"audio output failed to start: ",
        {u"Не удалось воспроизвести перевод", u"The translation could not be played"}},
    Lead {EngineErrorText::secretFailureLead,
        {u"Не удалось получить доступ к переводу", u"Could not get access to the translation"}},
    Lead {u"microphone access denied",
        {u"Нет доступа к микрофону: разрешите его в настройках системы",
            u"microphone access denied — enable it in System Settings → Privacy & Security"},
        true},
    Lead {u"no audio input device found",
        {u"Не найдено ни одного устройства для записи звука", u"no audio input device found"}, true},
};

constexpr LocalizedText serviceError {u"Ошибка сервиса перевода", u"The translation service reported an error"};

// The account's answer to a start without a sign-in says all there is to say by itself.
constexpr QStringView signInFirst = u"Sign in to start translation";
// Used only when this text is the complete detail of a client-secret failure.
constexpr LocalizedText signInFirstText {u"Войдите, чтобы начать перевод", u"Sign in to start translation"};

// Joins lead and detail with exactly one colon, whether or not the matched beginning contained it.
// "cannot reach the service: timed out" leaves ": timed out", which gives "The translation service
// cannot be reached: timed out".
QString joined(const LocalizedText &lead, QStringView detail, UILanguage language)
{
    detail = detail.trimmed();
    if (detail.startsWith(u':'))
        detail = detail.mid(1).trimmed();
    const QString trimmed = detail.toString();
    // An empty detail yields the lead alone, with no colon left hanging.
    return trimmed.isEmpty() ? lead.in(language) : lead.in(language) + QStringLiteral(": ") + trimmed;
}

} // namespace

QString EngineErrorText::localized(const QString &failure, UILanguage language)
{
    if (failure.isEmpty())
        return failure;
    for (const Lead &lead : leads) {
        // The comparison is case-sensitive and the first hit decides, hence the order of the
        // table.
        if (!failure.startsWith(lead.engine))
            continue;
        if (lead.whole)
            return lead.text.in(language);
        // The view points into `failure`, which outlives it. For "socket closed 1006" it holds
        // "1006".
        const QStringView detail = QStringView(failure).mid(lead.engine.size());
        if (lead.engine == secretFailureLead && detail == signInFirst)
            return signInFirstText.in(language);
        return joined(lead.text, detail, language);
    }
    // Here nothing is cut off: "quota exceeded" becomes "The translation service reported an
    // error: quota exceeded".
    return joined(serviceError, failure, language);
}
