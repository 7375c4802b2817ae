#pragma once

#include <QColor>
#include <QIconEngine>

/**
 * @brief The tray's mark: the almond with its pupil, hollow while idle and filled with a round hole
 * while a session runs, drawn afresh at every size and device pixel ratio the tray asks for.
 *
 * The tray has no template images: the mark is white, or black when the application palette's
 * window colour is light. GUI thread (QIcon's rules).
 */
class ZorvIconEngine final : public QIconEngine
{
public:
    /** @brief The mark's design size in points. */
    static constexpr QSizeF designSize {22, 15};

    explicit ZorvIconEngine(bool active);

    /** @brief Draws the mark fitted and centred into @p target in @p color. */
    static void draw(QPainter &painter, const QRectF &target, bool active, const QColor &color);
    /** @brief White, or black when the application palette's window colour is light. */
    [[nodiscard]] static QColor markColor();

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    [[nodiscard]] QIconEngine *clone() const override;
    [[nodiscard]] QString key() const override;

private:
    bool m_active;
};
