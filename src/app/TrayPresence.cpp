#include "app/TrayPresence.h"

#include "app/ApplicationMenu.h"
#include "shell/ShellLogging.h"
#include "theme/ZorvIconEngine.h"

#include "platform/core/DesktopEvents.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/x11/SystemTrayColors.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <utility>

TrayPresence::TrayPresence(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.makeStatusNotifierItem) {
        m_services.makeStatusNotifierItem = []() -> std::unique_ptr<StatusNotifierItem> {
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected())
                return nullptr;
            auto item = std::make_unique<StatusNotifierItem>(bus);
            if (!item->isRegistered())
                return nullptr;
            return item;
        };
    }
    m_xembedMenu.reset(m_services.menu.makeMenu());
}

TrayPresence::~TrayPresence()
{
    if (m_statusNotifierItem)
        m_statusNotifierItem->setMenu(nullptr);
}

void TrayPresence::start(bool running)
{
    m_running = running;
    m_statusNotifierItem = m_services.makeStatusNotifierItem();
    if (m_statusNotifierItem) {
        m_statusNotifierMenu.reset(m_services.menu.makeStatusNotifierMenu());
        m_statusNotifierItem->setToolTip(QStringLiteral("Quenlith"));
        m_statusNotifierItem->setIconThemePath(m_services.iconThemePath);
        m_statusNotifierItem->setMenu(m_statusNotifierMenu.get());
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::activated, this, &TrayPresence::itemActivated);
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::hostAvailableChanged, this, &TrayPresence::chooseTray);
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::menuOpened, this, &TrayPresence::hostMenuOpened);
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::menuClosed, this, &TrayPresence::hostMenuClosed);
    }
    // A watcher on the bus answers about its host in a moment: the XEmbed icon waits for that, so
    // that a desktop with both trays (Xfce) does not show it first and then the item.
    if (m_statusNotifierItem && m_services.systemTrayAvailable && m_statusNotifierItem->watcherOnBus()) {
        m_awaitingHost = true;
        QTimer::singleShot(hostAnswerTime, this, [this] {
            m_awaitingHost = false;
            chooseTray();
        });
    }
    chooseTray();
    // A new tray embeds the icon afresh, a tray's new theme may ask for another colour; the
    // images shown to StatusNotifierItem hosts follow the application palette (refreshMark).
    if (m_services.desktopEvents) {
        connect(m_services.desktopEvents, &DesktopEvents::systemTrayChanged, this, [this] {
            if (m_xembedIcon)
                followTrayBackground();
        });
    }
}

void TrayPresence::setRunning(bool running)
{
    m_running = running;
    updateMark();
}

void TrayPresence::refreshMark()
{
    updateMark();
}

StatusNotifierItem *TrayPresence::statusNotifierItem() const
{
    return m_statusNotifierItem && m_statusNotifierItem->hostAvailable() ? m_statusNotifierItem.get() : nullptr;
}

std::optional<QRect> TrayPresence::xembedIconPlace() const
{
    if (m_xembedIcon && m_xembedIcon->geometry().isValid())
        return m_xembedIcon->geometry();
    return std::nullopt;
}

void TrayPresence::chooseTray()
{
    const bool hostShowsItem = m_statusNotifierItem && m_statusNotifierItem->hostAvailable();
    if (hostShowsItem) {
        // Qt's icon decided at the start whether it speaks to a host or to the XEmbed tray, and
        // keeps to it: from here on only the item shows.
        if (m_xembedIcon)
            qCInfo(lcShell) << "tray: a StatusNotifierItem host appeared; the icon moves there";
        m_xembedIcon.reset();
        if (m_awaitingHost)
            m_xembedIconAllowed = false;
    } else if (!m_xembedIcon && !m_awaitingHost && m_services.systemTrayAvailable && m_xembedIconAllowed
        && xembedIconDocks()) {
        showXEmbedIcon();
    }
    m_services.menu.setHasPanelItem(!hostShowsItem && !m_xembedIcon);
    updateMark();
}

bool TrayPresence::xembedIconDocks() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // With a watcher but no host, such an icon would show nowhere, and the menu would not offer
    // the panel; so it is not made, and the menu offers the panel until a host shows the item.
    return !(m_statusNotifierItem && m_statusNotifierItem->watcherOnBus());
#else
    return true;
#endif
}

void TrayPresence::showXEmbedIcon()
{
    m_xembedIcon = std::make_unique<QSystemTrayIcon>(markImage(m_running, m_markColor));
    m_xembedIcon->setToolTip(QStringLiteral("Quenlith"));
    m_xembedIcon->setContextMenu(m_xembedMenu.get());
    connect(m_xembedIcon.get(), &QSystemTrayIcon::activated, this, &TrayPresence::xembedIconActivated);
    m_xembedIcon->show();
    followTrayBackground();
}

void TrayPresence::updateMark()
{
    if (m_xembedIcon)
        m_xembedIcon->setIcon(markImage(m_running, m_markColor));
    if (m_statusNotifierItem) {
        // Hosts colour the theme icon to their panel; the images, for hosts without the theme,
        // follow the application palette.
        m_statusNotifierItem->setIcon(
            m_running ? QStringLiteral("quenlith-session-symbolic") : QStringLiteral("quenlith-symbolic"),
            markImage(m_running));
    }
}

QIcon TrayPresence::markImage(bool active, std::optional<QColor> color)
{
    return QIcon(new ZorvIconEngine(active, color));
}

void TrayPresence::followTrayBackground()
{
    // The tray embeds the icon a moment after it is shown, and again after the tray restarts;
    // only then are its place and background known.
    m_colorAttempts = 0;
    m_colorSteadyTakes = 0;
    if (!m_colorTimer) {
        m_colorTimer = std::make_unique<QTimer>();
        m_colorTimer->setInterval(colorRetryInterval);
        connect(m_colorTimer.get(), &QTimer::timeout, this, &TrayPresence::takeMarkColor);
    }
    m_colorTimer->start();
}

void TrayPresence::takeMarkColor()
{
    if (!m_xembedIcon || ++m_colorAttempts > colorAttempts) {
        m_colorTimer->stop();
        return;
    }
    const QRect icon = m_xembedIcon->geometry();
    if (!icon.isValid())
        return;
    // Just embedded, the icon's place may not show the tray's background yet (its panel is drawn
    // and composited a moment later): the colour counts once it has held for a second.
    // The colour the tray asks for counts only where it stands out against the panel the icon
    // sits on, which is looked at on every desktop.
    QImage picture;
    QScreen *screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        picture = screen->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage();
    const std::optional<QColor> color = SystemTrayColors::markColor(SystemTrayColors::requestedColor(), picture);
    if (!color)
        return;
    if (color == m_markColor) {
        if (++m_colorSteadyTakes >= colorSteadyTakes)
            m_colorTimer->stop();
        return;
    }
    m_colorSteadyTakes = 1;
    m_markColor = color;
    m_xembedIcon->setIcon(markImage(m_running, m_markColor));
}
