/*
 * Fills the two text tables and answers lookups in them. Both are aggregates filled by position,
 * so the entries must keep the order of the fields in Strings. `forLanguage` picks a table, and
 * `statusText` and `displayName` read the one they are called on. The references stay good until
 * the program's statics are destroyed.
 */
#include "engine/Localization.h"

const Strings &Strings::ru()
{
    // Every entry before the last is a QString, so two swapped lines still compile and show the
    // wrong text. The tenth entry, for example, lands in allTabs; the eleventh is two adjacent
    // literals that join into one tabHint.
    static const Strings table {
        QStringLiteral("ИСТОЧНИК ЗВУКА"),
        QStringLiteral("МИК"),
        QStringLiteral("СИСТЕМА"),
        QStringLiteral("ПРИЛОЖЕНИЯ"),
        QStringLiteral("МИКРОФОН"),
        QStringLiteral("твой голос → перевод вслух"),
        QStringLiteral("СИСТЕМНЫЙ ЗВУК"),
        QStringLiteral("всё, что играет компьютер"),
        QStringLiteral("захват приложений и системы требует звукового сервера PulseAudio или PipeWire"),
        QStringLiteral("ВСЕ ВКЛАДКИ"),
        QStringLiteral("звук идёт со всего браузера — выбранная вкладка выводится вперёд; звук в остальных лучше "
                       "поставить на паузу"),
        QStringLiteral("ПЕРЕВОД"),
        QStringLiteral("[ ▶ СТАРТ ]"),
        QStringLiteral("[ ■ СТОП ]"),
        QStringLiteral("выход"),
        QStringLiteral("ОЖИДАНИЕ"),
        QStringLiteral("ПОДКЛЮЧЕНИЕ"),
        QStringLiteral("СЛУШАЮ"),
        QStringLiteral("ПЕРЕВОЖУ"),
        QStringLiteral("В ОЖИДАНИИ"),
        QStringLiteral("ОШИБКА"),
        {
            {QStringLiteral("Auto"), QStringLiteral("Авто")},
            {QStringLiteral("Russian"), QStringLiteral("Русский")},
            {QStringLiteral("English"), QStringLiteral("Английский")},
            {QStringLiteral("Spanish"), QStringLiteral("Испанский")},
            {QStringLiteral("German"), QStringLiteral("Немецкий")},
            {QStringLiteral("French"), QStringLiteral("Французский")},
            {QStringLiteral("Italian"), QStringLiteral("Итальянский")},
            {QStringLiteral("Portuguese"), QStringLiteral("Португальский")},
            {QStringLiteral("Chinese"), QStringLiteral("Китайский")},
            {QStringLiteral("Japanese"), QStringLiteral("Японский")},
            {QStringLiteral("Korean"), QStringLiteral("Корейский")},
            {QStringLiteral("Ukrainian"), QStringLiteral("Украинский")},
            {QStringLiteral("Turkish"), QStringLiteral("Турецкий")},
            {QStringLiteral("Arabic"), QStringLiteral("Арабский")},
            {QStringLiteral("Hindi"), QStringLiteral("Хинди")},
        },
    };
    return table;
}

const Strings &Strings::en()
{
    // A new field needs its text at the same position here and in `ru()`. The empty braces at the
    // end fill languageNames.
    static const Strings table {
        QStringLiteral("AUDIO SOURCE"),
        QStringLiteral("MIC"),
        QStringLiteral("SYSTEM"),
        QStringLiteral("APPS"),
        QStringLiteral("MICROPHONE"),
        QStringLiteral("your voice → translated aloud"),
        QStringLiteral("SYSTEM AUDIO"),
        QStringLiteral("everything the computer plays"),
        QStringLiteral("app / system capture needs a PulseAudio or PipeWire sound server"),
        QStringLiteral("ALL TABS"),
        QStringLiteral("audio comes from the whole browser — the chosen tab is brought to front; pause sound in other "
                       "tabs"),
        QStringLiteral("TRANSLATION"),
        QStringLiteral("[ ▶ START ]"),
        QStringLiteral("[ ■ STOP ]"),
        QStringLiteral("quit"),
        QStringLiteral("IDLE"),
        QStringLiteral("CONNECTING"),
        QStringLiteral("LISTENING"),
        QStringLiteral("TRANSLATING"),
        QStringLiteral("STANDBY"),
        QStringLiteral("ERROR"),
        {},
    };
    return table;
}

const Strings &Strings::forLanguage(UILanguage language)
{
    // Tests for English only, so every other value falls to Russian, as `rawValue` does.
    return language == UILanguage::en ? en() : ru();
}

QString Strings::statusText(EngineStatus status) const
{
    // There is no default branch, so a compiler with switch warnings on can point out a status
    // added to the enum but not here. A value outside the enum gets the empty text after the
    // switch.
    switch (status) {
    case EngineStatus::idle:
        return statusIdle;
    case EngineStatus::connecting:
        return statusConnecting;
    case EngineStatus::listening:
        return statusListening;
    case EngineStatus::translating:
        return statusTranslating;
    case EngineStatus::standby:
        return statusStandby;
    case EngineStatus::error:
        return statusError;
    }
    return {};
}

QString Strings::displayName(const QString &englishName) const
{
    // The match is exact: "Korean" gives "Корейский" from the Russian table and "Korean" from the
    // English one, while "korean" or a language not listed comes back unchanged from both.
    return languageNames.value(englishName, englishName);
}
