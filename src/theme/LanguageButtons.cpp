/*
 * Builds the button list from code() and tooltip(), so the texts of a language are decided there
 * and the order of the buttons in the loop below.
 */
#include "theme/LanguageButtons.h"

#include <QVariantMap>

QVariantList LanguageButtons::buttons()
{
    QVariantList list;
    for (const UILanguage language : {UILanguage::ru, UILanguage::en}) {
        list << QVariantMap {
            {QStringLiteral("code"), code(language)},
            {QStringLiteral("tooltip"), tooltip(language)},
            {QStringLiteral("language"), QVariant::fromValue(language)},
        };
    }
    return list;
}

QString LanguageButtons::code(UILanguage language)
{
    // Whatever is not en gets the Russian text, here and in tooltip().
    return language == UILanguage::en ? QStringLiteral("EN") : QStringLiteral("RU");
}

QString LanguageButtons::tooltip(UILanguage language)
{
    return language == UILanguage::en ? QStringLiteral("English") : QStringLiteral("Русский");
}
