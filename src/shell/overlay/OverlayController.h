#pragma once

#include "engine/SessionOverlay.h"
#include "platform/core/WorkItem.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>
#include <memory>
#include <vector>

class AppState;
class Clock;
class DesktopEvents;
class FrameAnimation;
class IslandModel;
class MainScheduler;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QScreen;

/**
 * @brief The session overlay: while a session runs, a full-screen vignette window and a
 * bottom-centred island window on every screen (`QGuiApplication::screens()` in order, all
 * vignettes made before any island).
 *
 * Both kinds are frameless override-redirect windows that never take focus: the window manager
 * neither frames nor lists them, so they sit on every workspace and stay out of the task bar, the
 * pager and the switcher. Since it does not keep them on top either, they are raised again (the
 * vignettes, then the islands) 0.08 s after a workspace switch and whenever another window becomes
 * active. The vignette passes the pointer through; the island takes clicks.
 *
 * A screen added or removed, or a change of a screen's geometry or available geometry, rebuilds
 * every window with the current dimming and collapse values. The dimming switch fades the
 * vignettes' opacity over 0.2 s (never hiding them), the collapse switch moves the island frames
 * over 0.24 s. Translucency needs a compositing manager: without one the vignettes stay at opacity
 * 0 and unmapped (an unmapped window is the only invisible one then), and `compositing` is false
 * so the island can draw on an opaque card. A compositor that quits or starts while they show
 * rebuilds every window for the new answer, the vignettes unmapped at once when it quits. On GNOME
 * Shell in a Wayland session the vignettes stay unmapped too: an unmanaged window there takes the
 * clicks meant for the shell's top bar, whatever its input shape.
 *
 * The island window hosts the QML component at `islandUrl`, created with its required `state`
 * (the model) and, when the component declares them, `model` (the island's own `IslandModel`),
 * `meter` and `compositing`.
 *
 * Ownership: owns its windows and each island window's `IslandModel`, made with the window and
 * discarded after it; the engine, clock, scheduler and desktop events outlive it; the model is
 * held weakly between show and hide. Thread affinity: GUI thread only.
 */
class OverlayController final : public QObject, public SessionOverlay
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(bool compositing READ compositing NOTIFY compositingChanged)

public:
    static constexpr std::chrono::milliseconds dimmingDuration {200};
    static constexpr std::chrono::milliseconds collapseDuration {240};
    static constexpr std::chrono::milliseconds desktopRaiseDelay {80};

    /** @brief The island component the program ships: the island view when it is built in,
     * else a plain placeholder card. */
    [[nodiscard]] static QUrl defaultIslandUrl();

    OverlayController(QQmlEngine &engine, Clock &clock, MainScheduler &scheduler, DesktopEvents &desktop,
        QUrl islandUrl = defaultIslandUrl(), QObject *parent = nullptr);
    ~OverlayController() override;

    OverlayController(const OverlayController &) = delete;
    OverlayController &operator=(const OverlayController &) = delete;

    void show(AppState &state) override;
    void hide() override;

    /**
     * @brief The island window's frame on a screen with the available geometry @p visibleFrame
     * (Qt coordinates, y down): 64 x 26 collapsed, min(width - 32, 520) x 124 expanded, centred
     * horizontally, its bottom 8 points above the frame's bottom.
     */
    [[nodiscard]] static QRect islandRect(const QRect &visibleFrame, bool collapsed);

    /** @brief Whether the vignettes can be translucent (a compositing manager ran when the windows
     * were last built). */
    [[nodiscard]] bool compositing() const { return m_compositing; }

    /** @brief The windows shown now, in screen order. */
    [[nodiscard]] QList<QQuickWindow *> vignetteWindows() const;
    [[nodiscard]] QList<QQuickWindow *> islandWindows() const;
    /** @brief Whether it follows the screens, the desktop and the two switches (between show and
     * hide). */
    [[nodiscard]] bool isObserving() const { return !m_observers.isEmpty(); }
    /** @brief Connections held now: the screen and desktop observers and the two switches. */
    [[nodiscard]] int subscriptionCount() const;

Q_SIGNALS:
    void compositingChanged();
    /** @brief Every window was made anew (at show and after a screen change). */
    void windowsRebuilt();

private:
    struct IslandWindow {
        // Before the window, so that a window destroyed with its entry goes first: its view binds
        // to the model.
        std::unique_ptr<IslandModel> model;
        std::unique_ptr<QQuickWindow> window;
        QPointer<QScreen> screen;
    };

    void createWindows(AppState &state);
    void destroyWindows();
    void observeDisplayChanges();
    void observeScreens();
    void observeDimming(AppState &state);
    void observeCollapse(AppState &state);
    void scheduleRebuild();
    void rebuild();
    void raiseAll();
    void applyDimming(bool enabled);
    void applyCollapse(bool collapsed);
    [[nodiscard]] std::unique_ptr<QQuickWindow> makeVignette(QScreen &screen, bool dimmed);
    [[nodiscard]] IslandWindow makeIsland(QScreen &screen, AppState &state);
    void setCompositing(bool compositing);

    QQmlEngine &m_engine;
    const Clock &m_clock;
    MainScheduler &m_scheduler;
    DesktopEvents &m_desktop;
    QUrl m_islandUrl;

    std::vector<std::unique_ptr<QQuickWindow>> m_vignetteWindows;
    std::vector<IslandWindow> m_islandWindows;
    QList<QMetaObject::Connection> m_observers;
    QList<QMetaObject::Connection> m_screenObservers;
    QMetaObject::Connection m_dimmingSubscription;
    QMetaObject::Connection m_collapseSubscription;
    QPointer<AppState> m_state;

    bool m_lastDimming = false;
    bool m_lastCollapsed = false;
    bool m_compositing = false;
    /** @brief Whether the vignettes are shown: with a compositing manager, and not on GNOME Shell in
     * a Wayland session, whose top bar they would take the clicks of. */
    bool m_vignettesMapped = false;
    WorkItem m_pendingRebuild;
    WorkItem m_pendingRaise;
    std::unique_ptr<FrameAnimation> m_dimmingAnimation;
    std::unique_ptr<FrameAnimation> m_collapseAnimation;
};
