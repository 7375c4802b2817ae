#pragma once

#include <QImage>
#include <QRasterWindow>
#include <QRect>

/**
 * @brief The soft shadow under the control panel, in a window of its own just below the panel's.
 *
 * The window is `margin` larger than the panel on every side, sees-through, takes no input and is
 * not managed by the window manager, so a click on the shadow reaches whatever lies under it (and
 * closes the panel like any click elsewhere). Its picture is made once per size: the panel's rounded shape, moved
 * `offset` down, blurred and laid down in black at `opacity`.
 *
 * GUI thread. `render()` is pure and usable from any thread.
 */
class PanelShadowWindow : public QRasterWindow
{
    Q_OBJECT

public:
    /** @brief How far the shadow reaches beyond the panel on each side. */
    static constexpr int margin = 24;
    /** @brief How far the shadow sits below the panel. */
    static constexpr int offset = 6;
    /** @brief The box blur's radius (three passes: about a Gaussian of twice its spread). */
    static constexpr int blurRadius = 5;
    /** @brief The shadow's opacity where it is darkest. */
    static constexpr double opacity = 0.5;

    explicit PanelShadowWindow(double cornerRadius);

    /** @brief Places the shadow under a panel at @p panel (screen coordinates). */
    void follow(const QRect &panel);

    /** @brief The shadow of a panel of @p panelSize with corners of @p cornerRadius, at @p scale
     * device pixels per point; the panel's top-left corner lies at (margin, margin). */
    [[nodiscard]] static QImage render(QSize panelSize, double cornerRadius, qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_cornerRadius;
    QImage m_picture;
};
