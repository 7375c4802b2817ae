#pragma once

#include <QColor>
#include <QIconEngine>

#include <optional>

/**
 * @brief The tray's mark: the almond with its pupil, hollow while idle and filled with a round hole
 * while a session runs, drawn afresh at every size and device pixel ratio the tray asks for.
 *
 * The tray has no template images: the mark is drawn in the colour it is given (what the tray's
 * background calls for), else white, or black when the application palette's window colour is
 * light. GUI thread (QIcon's rules).
 */
class ZorvIconEngine final : public QIconEngine
{
public:
    /** @brief The mark's design size in points. */
    static constexpr QSizeF designSize {22, 15};

    explicit ZorvIconEngine(bool active, std::optional<QColor> color = std::nullopt);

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
    [[nodiscard]] QColor color() const { return m_color.value_or(markColor()); }

    bool m_active;
    std::optional<QColor> m_color;
};
