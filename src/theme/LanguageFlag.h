#pragma once

#include "engine/Localization.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

class QPainter;

/**
 * @brief The flag of an interface language, drawn: the Russian tricolour for `ru`, a simplified
 * United States flag (dots for stars) for `en`, in a frame of markWidth x 0.64 markWidth (centred
 * in the item), clipped to continuous rounded corners and outlined faintly.
 *
 * QML type `LanguageFlag` (properties `language`, `markWidth`). Decoration: not exposed to
 * accessibility. GUI thread; the static functions are pure and usable from any thread.
 */
class LanguageFlag : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UILanguage language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(qreal markWidth READ markWidth WRITE setMarkWidth NOTIFY markWidthChanged)

public:
    explicit LanguageFlag(QQuickItem *parent = nullptr);

    [[nodiscard]] UILanguage language() const { return m_language; }
    void setLanguage(UILanguage language);
    [[nodiscard]] qreal markWidth() const { return m_markWidth; }
    void setMarkWidth(qreal width);

    void paint(QPainter *painter) override;

    /** @brief The frame for a flag @p width wide. */
    [[nodiscard]] static QSizeF frameSize(double width);
    /** @brief The clip's corner radius: 0.12 x width, never under 2. */
    [[nodiscard]] static double cornerRadius(double width);
    /** @brief The radius of a star dot: 0.012 x width, never under 0.24. */
    [[nodiscard]] static double dotRadius(double width);
    /** @brief The canton of the English flag in a frame of @p size. */
    [[nodiscard]] static QRectF cantonRect(QSizeF size);
    /** @brief The twenty star dots' centres, row by row, in a frame of @p size. */
    [[nodiscard]] static QList<QPointF> dotCentres(QSizeF size);
    /** @brief The three bands of the Russian flag, top to bottom. */
    [[nodiscard]] static QList<QColor> russianBands();
    /** @brief The English flag's red, blue and white. */
    [[nodiscard]] static QColor stripeRed();
    [[nodiscard]] static QColor cantonBlue();
    /** @brief Draws the flag @p width wide with its frame's top-left corner at the painter's origin. */
    static void draw(QPainter &painter, UILanguage language, double width);

Q_SIGNALS:
    void languageChanged();
    void markWidthChanged();

private:
    UILanguage m_language = UILanguage::ru;
    qreal m_markWidth = 0;
};
