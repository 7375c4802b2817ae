#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The one table from the symbol names the views use ("mic.fill", "chevron.up", ...) to
 * glyphs of the Material Icons font. A name the table does not know shows a question mark in a
 * circle, so a missing entry is visible on screen instead of an empty space.
 *
 * Static lookups are usable from any thread; one instance is the QML singleton `Symbols`
 * (`Symbols.glyph(name)`, `Symbols.fontFamily`), GUI thread, owned by the QML engine.
 */
class SystemSymbols : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbols)
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit SystemSymbols(QObject *parent = nullptr);

    /** @brief The glyph text for @p name; the fallback glyph for a name not in the table. */
    [[nodiscard]] static QString lookup(const QString &name);
    /** @brief Whether the table knows @p name. */
    [[nodiscard]] static bool contains(const QString &name);
    /** @brief Every name in the table. */
    [[nodiscard]] static QStringList names();
    /** @brief The glyph shown for an unknown name. */
    [[nodiscard]] static QString fallbackGlyph();
    /** @brief The icon font's family, "Material Icons". */
    [[nodiscard]] static QString fontFamily();
    /** @brief The icon font at @p size points (logical pixels) and @p weight. */
    [[nodiscard]] static QFont symbolFont(qreal size, QFont::Weight weight = QFont::Normal);

    /** @brief QML: the glyph text for @p name. */
    Q_INVOKABLE QString glyph(const QString &name) const;
    /** @brief QML: the icon font at @p size and @p weight. */
    Q_INVOKABLE QFont font(qreal size, int weight = QFont::Normal) const;
};
