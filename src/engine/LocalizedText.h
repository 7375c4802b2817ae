#pragma once

#include "engine/Localization.h"

#include <QString>
#include <QStringView>

/**
 * @brief One interface text in both languages, Russian and English; a constant that each screen's
 * table of texts is made of. Plain value, readable from any thread.
 *
 * Each screen keeps its texts in one table of these at the top of the file that builds them,
 * rather than in Qt's translation catalogs. The texts are the C++ models': many are joined with
 * numbers, durations and ICU's plural and relative-time forms there, and the views only bind to
 * what the models give, so a catalog would still need the models to build and re-emit every text
 * on a switch, and QQmlEngine::retranslate() would add nothing. With two fixed languages a catalog
 * would also hold every text twice (source and translation), need lrelease and its .qm files in the
 * build and the package, and fall back silently to the source text when one goes stale; a table
 * keeps both languages side by side, is checked by the compiler and is read by the tests as it is.
 */
struct LocalizedText {
    QStringView ru;
    QStringView en;

    [[nodiscard]] QString in(UILanguage language) const { return (language == UILanguage::en ? en : ru).toString(); }

    /** @brief The Russian text when @p russian, else the English one. */
    [[nodiscard]] QString in(bool russian) const { return (russian ? ru : en).toString(); }
};
