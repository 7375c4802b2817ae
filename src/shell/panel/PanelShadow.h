#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

class PanelShadowWindow;

/**
 * @brief Gives the control panel its shadow, as the desktop's own windows have one.
 *
 * Compositing managers on X11 do not agree on shadows: picom adds a rectangular one only when its
 * configuration asks for shadows, KWin and Mutter add none to a frameless tool window. The panel's
 * shadow is therefore drawn by the program, in a see-through window of its own placed just below
 * the panel (`PanelShadowWindow`), and the compositing manager is asked to add none of its own to
 * either window. The panel keeps its own size and place, and a click on the shadow goes through
 * to what lies under it. Without a compositing manager nothing is shown: a see-through window
 * would be drawn black.
 *
 * The shadow follows `target`: it is shown, stacked right under it, once the target is on
 * screen, moves and resizes with it and hides with it.
 *
 * QML type `PanelShadow` (properties `target`, `radius`). GUI thread. Owns its window; the target
 * is not owned.
 */
class PanelShadow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit PanelShadow(QObject *parent = nullptr);
    ~PanelShadow() override;

    [[nodiscard]] QWindow *target() const { return m_target; }
    void setTarget(QWindow *target);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    /** @brief The shadow's window while it is shown; none otherwise (for tests). */
    [[nodiscard]] QWindow *shadowWindow() const;

Q_SIGNALS:
    void targetChanged();
    void radiusChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void hide();

    QPointer<QWindow> m_target;
    qreal m_radius = 0;
    std::unique_ptr<PanelShadowWindow> m_window;
};
