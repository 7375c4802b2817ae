/*
 * Builds the language switch as a list of variant maps, ordered as the pairs in the loop, with
 * texts from tooltip().
 */
#include "shell/LanguageButtons.h"

#include <QVariantMap>

#include <utility>

QVariantList LanguageButtons::forLanguage(UILanguage current)
{
    QVariantList buttons;
    for (const auto &[code, language] :
        {std::pair {QStringLiteral("RU"), UILanguage::ru}, std::pair {QStringLiteral("EN"), UILanguage::en}}) {
        buttons << QVariantMap {
            {QStringLiteral("code"), code},
            {QStringLiteral("tooltip"), tooltip(language)},
            {QStringLiteral("language"), QVariant::fromValue(language)},
            {QStringLiteral("selected"), current == language},
        };
    }
    return buttons;
}

QString LanguageButtons::tooltip(UILanguage language)
{
    // Any value but en gets the Russian text, so a further language needs a case here too.
    return language == UILanguage::en ? QStringLiteral("English") : QStringLiteral("Русский");
}
