#include "shell/overlay/OverlayController.h"

#include "engine/AppState.h"
#include "platform/core/Clock.h"
#include "platform/core/DesktopEvents.h"
#include "platform/core/MainScheduler.h"
#include "platform/x11/X11WindowHints.h"
#include "shell/ShellLogging.h"
#include "shell/overlay/IslandModel.h"
#include "shell/overlay/VignetteView.h"
#include "theme/FrameAnimation.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantMap>

#include <algorithm>

namespace {
// Override-redirect (the bypass hint): a window manager's frame around a managed window takes the
// pointer even where the client's input shape is empty, so a managed vignette would swallow every
// click; unmanaged, both kinds also stay out of task bars, pagers and switchers, stay mapped on
// every workspace and keep the stacking order the controller gives them (islands over vignettes).
// The other flags keep Qt from ever giving them focus or a frame on platforms without the bypass.
// Qt::Window with the utility type of X11WindowHints::asUtilityWindow, not Qt::Tool (see there).
constexpr Qt::WindowFlags overlayFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
    | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;

// KWin in a Wayland session hands the pointer to X windows by its own hit test, which for an
// unmanaged window takes its whole rectangle and leaves out its input shape: the vignette would
// take every click meant for Plasma's panel and the native windows under it. A managed window's
// empty input shape it does follow, and without a decoration there is no frame to take the
// clicks, so there the vignette is managed; kept above, it stays under the unmanaged islands.
bool managedVignette()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && X11WindowHints::windowManagerName() == u"KWin";
}

// GNOME Shell in a Wayland session stacks an unmanaged window above its own top bar and hands it
// the bar's clicks whatever its input shape: a full-screen vignette would leave the tray icon, the
// clock and the system menu unreachable during a session. There the dimming is unavailable and the
// vignettes are never mapped.
bool vignetteBlocksTheShell()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && X11WindowHints::windowManagerName() == u"GNOME Shell";
}

constexpr int collapsedWidth = 64;
constexpr int collapsedHeight = 26;
constexpr int expandedMaxWidth = 520;
constexpr int expandedHeight = 124;
constexpr int sideMargin = 32;
constexpr int bottomMargin = 8;

// Keeps @p item the size of @p window's content.
void fillWindow(QQuickWindow &window, QQuickItem &item)
{
    item.setSize(window.size());
    QObject::connect(&window, &QWindow::widthChanged, &item, [&window, &item] { item.setSize(window.size()); });
    QObject::connect(&window, &QWindow::heightChanged, &item, [&window, &item] { item.setSize(window.size()); });
}

QRect interpolated(const QRect &from, const QRect &to, double progress)
{
    const auto mix = [progress](int a, int b) { return a + qRound(double(b - a) * progress); };
    return QRect(
        mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()), mix(from.height(), to.height()));
}

// Windows may be destroyed from inside one of their own event handlers (the island's stop button
// ends the session, which hides the overlay), so they go with the event loop, never at once.
void dispose(std::unique_ptr<QQuickWindow> window)
{
    if (!window)
        return;
    window->hide();
    window.release()->deleteLater();
}

// The island's model goes in the same turn as its window, after it: deferred deletions run in the
// order they were posted, and the view's bindings read the model until the window is gone.
void dispose(std::unique_ptr<IslandModel> model)
{
    if (model)
        model.release()->deleteLater();
}
} // namespace

QUrl OverlayController::defaultIslandUrl()
{
    if (QFile::exists(QStringLiteral(":/qt-project.org/imports/Quenlith/Shell/IslandView.qml")))
        return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quenlith/Shell/IslandView.qml"));
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quenlith/Shell/IslandPlaceholder.qml"));
}

OverlayController::OverlayController(
    QQmlEngine &engine, Clock &clock, MainScheduler &scheduler, DesktopEvents &desktop, QUrl islandUrl, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_desktop(desktop)
    , m_islandUrl(std::move(islandUrl))
    , m_dimmingAnimation(std::make_unique<FrameAnimation>(clock, scheduler))
    , m_collapseAnimation(std::make_unique<FrameAnimation>(clock, scheduler))
{ }

OverlayController::~OverlayController()
{
    hide();
}

QRect OverlayController::islandRect(const QRect &visibleFrame, bool collapsed)
{
    const int width = collapsed ? collapsedWidth : std::min(visibleFrame.width() - sideMargin, expandedMaxWidth);
    const int height = collapsed ? collapsedHeight : expandedHeight;
    const int x = visibleFrame.x() + (visibleFrame.width() - width) / 2;
    const int y = visibleFrame.y() + visibleFrame.height() - bottomMargin - height;
    return QRect(x, y, width, height);
}

void OverlayController::show(AppState &state)
{
    hide();
    m_state = &state;
    createWindows(state);
    observeDisplayChanges();
    observeDimming(state);
    observeCollapse(state);
}

void OverlayController::hide()
{
    m_pendingRebuild.cancel();
    m_pendingRebuild = WorkItem();
    m_pendingRaise.cancel();
    m_pendingRaise = WorkItem();
    m_dimmingAnimation->stop();
    m_collapseAnimation->stop();
    destroyWindows();
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    for (const QMetaObject::Connection &connection : std::as_const(m_screenObservers))
        disconnect(connection);
    m_screenObservers.clear();
    disconnect(m_dimmingSubscription);
    m_dimmingSubscription = {};
    disconnect(m_collapseSubscription);
    m_collapseSubscription = {};
    m_state = nullptr;
}

QList<QQuickWindow *> OverlayController::vignetteWindows() const
{
    QList<QQuickWindow *> windows;
    for (const auto &window : m_vignetteWindows)
        windows << window.get();
    return windows;
}

QList<QQuickWindow *> OverlayController::islandWindows() const
{
    QList<QQuickWindow *> windows;
    for (const auto &island : m_islandWindows)
        windows << island.window.get();
    return windows;
}

int OverlayController::subscriptionCount() const
{
    return int(m_observers.size() + m_screenObservers.size()) + (m_dimmingSubscription ? 1 : 0)
        + (m_collapseSubscription ? 1 : 0);
}

void OverlayController::setCompositing(bool compositing)
{
    if (m_compositing == compositing)
        return;
    m_compositing = compositing;
    Q_EMIT compositingChanged();
}

void OverlayController::createWindows(AppState &state)
{
    // Asked at every build: a compositing manager may have started or quit since the last one.
    setCompositing(m_desktop.isCompositing());
    m_vignettesMapped = m_compositing && !vignetteBlocksTheShell();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        m_vignetteWindows.push_back(makeVignette(*screen, state.dimmingEnabled()));
    for (QScreen *screen : QGuiApplication::screens())
        m_islandWindows.push_back(makeIsland(*screen, state));
    Q_EMIT windowsRebuilt();
}

void OverlayController::destroyWindows()
{
    for (auto &window : m_vignetteWindows)
        dispose(std::move(window));
    m_vignetteWindows.clear();
    for (auto &island : m_islandWindows) {
        dispose(std::move(island.window));
        dispose(std::move(island.model));
    }
    m_islandWindows.clear();
}

std::unique_ptr<QQuickWindow> OverlayController::makeVignette(QScreen &screen, bool dimmed)
{
    auto window = std::make_unique<QQuickWindow>();
    Qt::WindowFlags flags = overlayFlags | Qt::WindowTransparentForInput;
    if (managedVignette())
        flags &= ~Qt::X11BypassWindowManagerHint;
    window->setFlags(flags);
    window->setColor(Qt::transparent);
    window->setScreen(&screen);
    window->setGeometry(screen.geometry());
    auto *view = new VignetteView(window->contentItem());
    view->setDepth(VignetteView::defaultDepth);
    view->setStrength(VignetteView::defaultStrength);
    fillWindow(*window, *view);
    window->setOpacity(dimmed && m_vignettesMapped ? 1.0 : 0.0);
    if (m_vignettesMapped) {
        X11WindowHints::asUtilityWindow(*window);
        if (!(flags & Qt::X11BypassWindowManagerHint)) {
            X11WindowHints::showOnAllDesktops(*window);
            X11WindowHints::skipTaskbarAndPager(*window);
        }
        window->show();
        window->raise();
    }
    return window;
}

OverlayController::IslandWindow OverlayController::makeIsland(QScreen &screen, AppState &state)
{
    auto model = std::make_unique<IslandModel>(state, m_clock, m_scheduler);
    auto window = std::make_unique<QQuickWindow>();
    window->setFlags(overlayFlags);
    window->setColor(Qt::transparent);
    window->setScreen(&screen);
    window->setGeometry(islandRect(screen.availableGeometry(), state.overlayCollapsed()));

    QQmlComponent component(&m_engine, m_islandUrl);
    QObject *object = component.beginCreate(m_engine.rootContext());
    if (!object) {
        qCWarning(
            lcShell, "island view %s: %s", qPrintable(m_islandUrl.toString()), qPrintable(component.errorString()));
    } else {
        QVariantMap properties {{QStringLiteral("state"), QVariant::fromValue(&state)}};
        const QMetaObject *meta = object->metaObject();
        if (meta->indexOfProperty("model") >= 0)
            properties.insert(QStringLiteral("model"), QVariant::fromValue(model.get()));
        if (meta->indexOfProperty("meter") >= 0)
            properties.insert(QStringLiteral("meter"), QVariant::fromValue(state.meter()));
        if (meta->indexOfProperty("compositing") >= 0)
            properties.insert(QStringLiteral("compositing"), m_compositing);
        component.setInitialProperties(object, properties);
        component.completeCreate();
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            item->setParent(window->contentItem());
            item->setParentItem(window->contentItem());
            fillWindow(*window, *item);
        } else {
            qCWarning(lcShell, "island view %s is not an item", qPrintable(m_islandUrl.toString()));
            delete object;
        }
    }
    X11WindowHints::asUtilityWindow(*window);
    window->show();
    window->raise();
    return {std::move(model), std::move(window), &screen};
}

void OverlayController::observeDisplayChanges()
{
    const QPointer<OverlayController> self(this);
    m_observers << connect(qApp, &QGuiApplication::screenAdded, this, [this] { scheduleRebuild(); });
    m_observers << connect(qApp, &QGuiApplication::screenRemoved, this, [this] { scheduleRebuild(); });
    m_observers << connect(&m_desktop, &DesktopEvents::currentDesktopChanged, this, [this, self] {
        m_pendingRaise.cancel();
        m_pendingRaise = m_scheduler.asyncAfter(desktopRaiseDelay, [self] {
            if (self)
                self->raiseAll();
        });
    });
    m_observers << connect(&m_desktop, &DesktopEvents::activeWindowChanged, this, [this] { raiseAll(); });
    // Without a compositor a translucent window is drawn as if opaque: mapped vignettes would turn
    // the screen black. They go at once, and every window is built anew for the new answer (the
    // island on an opaque card, or translucent again when a compositor comes back).
    m_observers << connect(&m_desktop, &DesktopEvents::compositingChanged, this, [this] {
        if (!m_desktop.isCompositing()) {
            for (const auto &window : m_vignetteWindows)
                window->hide();
        }
        scheduleRebuild();
    });
    observeScreens();
}

void OverlayController::observeScreens()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_screenObservers))
        disconnect(connection);
    m_screenObservers.clear();
    for (QScreen *screen : QGuiApplication::screens()) {
        m_screenObservers << connect(screen, &QScreen::geometryChanged, this, [this] { scheduleRebuild(); });
        m_screenObservers << connect(screen, &QScreen::availableGeometryChanged, this, [this] { scheduleRebuild(); });
    }
}

void OverlayController::scheduleRebuild()
{
    // One rebuild for a burst of changes, after Qt has finished moving its screens: a removed
    // screen is still listed while its removal is being announced.
    if (m_pendingRebuild.isValid())
        return;
    const QPointer<OverlayController> self(this);
    m_pendingRebuild = m_scheduler.asyncAfter(std::chrono::milliseconds(0), [self] {
        if (!self)
            return;
        self->m_pendingRebuild = WorkItem();
        self->rebuild();
    });
}

void OverlayController::rebuild()
{
    if (!m_state)
        return;
    m_dimmingAnimation->stop();
    m_collapseAnimation->stop();
    destroyWindows();
    createWindows(*m_state);
    observeScreens();
}

void OverlayController::raiseAll()
{
    for (const auto &window : m_vignetteWindows) {
        if (window->isVisible())
            window->raise();
    }
    for (const auto &island : m_islandWindows)
        island.window->raise();
}

void OverlayController::observeDimming(AppState &state)
{
    m_lastDimming = state.dimmingEnabled();
    applyDimming(m_lastDimming);
    m_dimmingSubscription = connect(&state, &AppState::dimmingEnabledChanged, this, [this] {
        if (!m_state || m_state->dimmingEnabled() == m_lastDimming)
            return;
        m_lastDimming = m_state->dimmingEnabled();
        applyDimming(m_lastDimming);
    });
}

void OverlayController::applyDimming(bool enabled)
{
    // Without a compositing manager an opacity means nothing: the vignettes stay unmapped at 0.
    if (!m_vignettesMapped)
        return;
    struct Fade {
        QPointer<QQuickWindow> window;
        double from;
    };
    std::vector<Fade> fades;
    for (const auto &window : m_vignetteWindows)
        fades.push_back({window.get(), window->opacity()});
    // Brought to the front to fade in, but never over the islands.
    if (enabled)
        raiseAll();
    const double target = enabled ? 1.0 : 0.0;
    m_dimmingAnimation->start(dimmingDuration, [fades = std::move(fades), target](double progress) {
        for (const Fade &fade : fades) {
            if (fade.window)
                fade.window->setOpacity(fade.from + (target - fade.from) * progress);
        }
    });
}

void OverlayController::observeCollapse(AppState &state)
{
    // The value at show is already in the frames; only changes move them.
    m_lastCollapsed = state.overlayCollapsed();
    m_collapseSubscription = connect(&state, &AppState::overlayCollapsedChanged, this, [this] {
        if (!m_state || m_state->overlayCollapsed() == m_lastCollapsed)
            return;
        m_lastCollapsed = m_state->overlayCollapsed();
        applyCollapse(m_lastCollapsed);
    });
}

void OverlayController::applyCollapse(bool collapsed)
{
    struct Move {
        QPointer<QQuickWindow> window;
        QRect from;
        QRect to;
    };
    std::vector<Move> moves;
    for (const auto &island : m_islandWindows) {
        QScreen *screen = island.screen ? island.screen.data() : QGuiApplication::primaryScreen();
        if (!screen)
            continue;
        moves.push_back(
            {island.window.get(), island.window->geometry(), islandRect(screen->availableGeometry(), collapsed)});
    }
    m_collapseAnimation->start(collapseDuration, [moves = std::move(moves)](double progress) {
        for (const Move &move : moves) {
            if (move.window)
                move.window->setGeometry(interpolated(move.from, move.to, progress));
        }
    });
}
