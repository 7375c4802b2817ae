#pragma once

#include <QFont>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The two font designs the views use besides the default one: the monospaced design
 * (JetBrains Mono, else the system's fixed-pitch font) and the rounded design (Comfortaa, which has
 * Cyrillic; semibold resolves to its bold face, the nearest weight it has).
 *
 * Sizes are the design's points, which are Qt Quick's logical pixels: whole sizes become pixel
 * sizes, so text measures the same on every screen density and X resource DPI; fractional sizes
 * are converted at 96 dpi. The static builders are usable from any thread once the application
 * exists; one instance is the QML singleton `Fonts` (GUI thread, owned by the QML engine).
 */
class ThemeFonts : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Fonts)
    QML_SINGLETON
    Q_PROPERTY(QString monospacedFamily READ monospacedFamily CONSTANT)
    Q_PROPERTY(QString roundedFamily READ roundedFamily CONSTANT)

public:
    explicit ThemeFonts(QObject *parent = nullptr);

    /** @brief The monospaced design's family. */
    [[nodiscard]] static QString monospacedFamily();
    /** @brief The rounded design's family. */
    [[nodiscard]] static QString roundedFamily();
    /** @brief The monospaced design at @p size points and @p weight. */
    [[nodiscard]] static QFont monospacedFont(qreal size, QFont::Weight weight = QFont::Normal);
    /** @brief The rounded design at @p size points and @p weight. */
    [[nodiscard]] static QFont roundedFont(qreal size, QFont::Weight weight = QFont::Normal);
    /** @brief @p family at @p size points and @p weight, sized as described above. */
    [[nodiscard]] static QFont sized(const QString &family, qreal size, QFont::Weight weight);
    /** @brief Makes the bundled system font files known to Qt if fontconfig has not listed them. */
    static void ensureLoaded();

    /** @brief QML: `Fonts.mono(11, Font.Bold)`. */
    Q_INVOKABLE QFont mono(qreal size, int weight = QFont::Normal) const;
    /** @brief QML: `Fonts.rounded(30, Font.DemiBold)`. */
    Q_INVOKABLE QFont rounded(qreal size, int weight = QFont::Normal) const;
};
