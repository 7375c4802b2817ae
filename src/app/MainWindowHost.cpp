/*
 * Loads the QML frame once and keeps the outer window as tall as the content plus the menu bar.
 * The constructor's order matters: `fitToMenuBar` sets the bar's height and the minimum size, the
 * default size builds on that height, and `restoreFrame` then replaces the default within that
 * minimum. Afterwards the window is driven by changes of the bar's height and by the event filter,
 * which turns close and theme events into signals for the owner.
 */
#include "app/MainWindowHost.h"

#include "app/ApplicationMenu.h"
#include "app/QmlWindowLoader.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <cmath>
#include <utility>

MainWindowHost::MainWindowHost(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_window = QmlWindowLoader::load(m_services.engine, "qrc:/qt-project.org/imports/Quenlith/App/MainWindowFrame.qml",
        {{QStringLiteral("applicationMenu"), QVariant::fromValue(&m_services.menu)},
            {QStringLiteral("contentSource"), m_services.content},
            {QStringLiteral("contentModel"), QVariant::fromValue(m_services.contentModel)}});
    m_window->setTitle(QStringLiteral("Quenlith"));
    m_window->setColor(Theme::bg());
    fitToMenuBar();
    // With a bar 30 high this gives 980 by 710; it stands unless `restoreFrame` finds a usable
    // saved frame.
    m_window->resize(contentSize + QSize(0, m_menuBarHeight));
    restoreFrame();
    m_window->installEventFilter(this);
    if (auto *bar = m_window->property("menuBar").value<QQuickItem *>())
        connect(bar, &QQuickItem::implicitHeightChanged, this, &MainWindowHost::fitToMenuBar);
}

MainWindowHost::~MainWindowHost() = default;

bool MainWindowHost::isVisible() const
{
    return m_window->isVisible();
}

void MainWindowHost::show()
{
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void MainWindowHost::raiseIfVisible()
{
    if (!m_window->isVisible())
        return;
    m_window->raise();
    m_window->requestActivate();
}

void MainWindowHost::hide()
{
    // Must come before hiding, since `saveFrame` skips a window that is not visible.
    saveFrame();
    m_window->hide();
}

void MainWindowHost::saveFrame()
{
    if (m_window->isVisible())
        m_services.settings.setValue(QLatin1String(frameAutosaveName), m_window->geometry());
}

void MainWindowHost::bringProgramWindowForward()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Tool || window->type() == Qt::Popup || window->type() == Qt::ToolTip)
            continue;
        if (window->title() != u"Quenlith")
            continue;
        window->show();
        window->raise();
        window->requestActivate();
        return;
    }
}

bool MainWindowHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get()
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        Q_EMIT appearanceChanged();
        // Only observed: the window still handles the event itself.
        return false;
    }
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        // An accepted close would destroy the native window. Returning true also keeps the
        // window's own handler from accepting the event again.
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowHost::fitToMenuBar()
{
    // The content keeps its own sizes; the window adds the menu bar above it.
    const auto *bar = m_window->property("menuBar").value<QQuickItem *>();
    // Rounded up so that a bar of 30.4 reserves 31 whole pixels and does not cut into the content.
    const int height = bar ? int(std::ceil(bar->implicitHeight())) : 0;
    // Only the difference is applied, so a size the user chose survives: a bar going from 30 to 36
    // adds 6 to the current height, and a shrinking one takes height away.
    const int grown = height - m_menuBarHeight;
    m_menuBarHeight = height;
    m_window->setMinimumSize(contentMinimumSize + QSize(0, height));
    if (grown != 0)
        m_window->resize(m_window->size() + QSize(0, grown));
}

void MainWindowHost::restoreFrame()
{
    // The saved frame gives the size the user left the window at, on the screen it was on; the
    // window is then centred there, as on the first start.
    const QVariant saved = m_services.settings.value(QLatin1String(frameAutosaveName));
    // A missing value or one of another type becomes a null rectangle, which is not valid and
    // leads to the primary screen.
    const QRect frame = saved.typeId() == QMetaType::QRect ? saved.toRect() : QRect();
    // Null too when the frame's centre lies on no present screen, as after a monitor is unplugged;
    // the saved size is then dropped along with the place.
    QScreen *screen = frame.isValid() ? QGuiApplication::screenAt(frame.center()) : nullptr;
    if (screen) {
        const QSize size = frame.size().boundedTo(screen->availableGeometry().size());
        // The minimum is applied last and wins over the screen: with 800 by 600 available and a
        // bar of 30, the window is still 860 by 610.
        m_window->resize(size.expandedTo(m_window->minimumSize()));
    } else {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        QRect centred(QPoint(0, 0), m_window->size());
        centred.moveCenter(screen->availableGeometry().center());
        m_window->setPosition(centred.topLeft());
    }
}
