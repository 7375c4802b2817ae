#pragma once

#include <QColor>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The seven colours every view of the program shares.
 *
 * The static accessors are the C++ face; one instance registered as the QML singleton `Theme`
 * exposes the same colours as constant properties. All are opaque sRGB; the greys are white levels.
 * The colours never follow the system appearance. Stateless: usable from any thread; the QML
 * instance lives on the GUI thread and is owned by whoever registers it.
 */
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor dim READ dim CONSTANT)
    Q_PROPERTY(QColor faint READ faint CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    /** @brief Window and panel background: white 0.02. */
    [[nodiscard]] static QColor bg();
    /** @brief Raised surfaces: white 0.09. */
    [[nodiscard]] static QColor panel();
    /** @brief Rules and strokes: white 0.30. */
    [[nodiscard]] static QColor border();
    /** @brief Primary text and the active brand mark: white 0.97. */
    [[nodiscard]] static QColor text();
    /** @brief Secondary text; the mark while connecting or failed: white 0.68. */
    [[nodiscard]] static QColor dim();
    /** @brief Tertiary text; the mark while idle or in standby: white 0.52. */
    [[nodiscard]] static QColor faint();
    /** @brief Highlights: red 1.0, green 0.31, blue 0.64. */
    [[nodiscard]] static QColor accent();

    /** @brief An opaque sRGB grey of the given white level (0 to 1). */
    [[nodiscard]] static QColor white(double level);
    /** @brief White at the given opacity (0 to 1), the drawn items' highlights and hairlines. */
    [[nodiscard]] static QColor translucentWhite(double opacity);
};
