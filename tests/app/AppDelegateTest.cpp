// The application delegate on the test desktop (openbox, a tint2 tray, picom): the tray icon and
// its mark, the menu's start/stop title, the main window hidden on close and shown again where it
// was, the control panel opened from the tray with real clicks and closed by a click elsewhere, and
// termination during a session. The model runs on its doubles.
//
// One file, though long: every case shares the one desktop, tray and delegate fixture.

#include "app/AppDelegate.h"
#include "FakeClickMonitor.h"
#include "FakeStatusNotifierWatcher.h"
#include "MemoryKeychain.h"
#include "ModelFixture.h"
#include "account/SupabaseAuthManager.h"
#include "app/ApplicationMenu.h"
#include "platform/desktop/DBusMenuTypes.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/x11/DesktopInput.h"
#include "platform/x11/X11DesktopEvents.h"
#include "platform/x11/XcbQueries.h"
#include "shell/panel/PanelPlacement.h"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSessionManager>
#include <QSignalSpy>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QScopeGuard>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {
// The brightness at a point of the 22 x 15 mark, fitted and centred into a grabbed tray icon.
int brightnessAt(const QImage &icon, QPointF design)
{
    const qreal fit = std::min(icon.width() / 22.0, icon.height() / 15.0);
    const QPointF origin((icon.width() - 22 * fit) / 2, (icon.height() - 15 * fit) / 2);
    return qGray(icon.pixel((origin + design * fit).toPoint()));
}

const QPointF pupil(11, 7.5);
const QPointF lid(5.5, 7.5);

// Idle: a white pupil in a hollow almond. Running: a solid almond with a round hole.
bool showsIdleMark(const QImage &icon)
{
    return brightnessAt(icon, pupil) > 200 && brightnessAt(icon, pupil) - brightnessAt(icon, lid) > 60;
}

bool showsRunningMark(const QImage &icon)
{
    return brightnessAt(icon, lid) > 200 && brightnessAt(icon, lid) - brightnessAt(icon, pupil) > 60;
}
// The process's resident memory, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

// A picture of the whole test screen to look at, only when asked for (QUENLITH_TEST_SHOTS=folder).
void saveScreen(const QString &name)
{
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(300); // the last change drawn and composited
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}
} // namespace

class AppDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void launchShowsTheTrayAndTheCentredMainWindow();
    void trayMarkAndMenuFollowTheSession();
    void theMarkTakesTheColoursTheTrayAsksForWhenTheyChange();
    void closingHidesAndReopeningShowsAtTheSamePlace();
    void ctrlHHidesOnlyTheMainWindow();
    void trayClicksOpenAndCloseANewPanel();
    void aQuickSecondTrayClickClosesThePanel();
    void theTrayClickWhosePressClosedThePanelDoesNotReopenIt_data();
    void theTrayClickWhosePressClosedThePanelDoesNotReopenIt();
    void oneClickOpensTheMenuAfterEscapeClosedIt();
    void aClickElsewhereClosesThePanelButNotOneInOurWindow();
    void terminationRecordsTheRunningSession();
    void committingSessionDataSavesButKeepsTheSessionRunning();
    void openLoginBringsTheHiddenMainWindowBack();
    void repeatedOpeningsKeepMemoryFlat();
    void withoutATrayTheMenuOpensThePanelAtThePointer();
    void inAWaylandSessionThePanelTakesTheFocusAndOpensAtTheStatusArea();
    void aStatusNotifierHostShowsTheItemAndOpensThePanelWhereClicked();
    void inAWaylandSessionThePanelChosenInTheHostsMenuOpensOnceTheMenuCloses();
    void aHostThatComesLaterTakesTheIconOverAndGivesItBack();

private:
    // The tray host's side of the bus: its own connection, as a panel process has.
    [[nodiscard]] QDBusMessage callItem(
        const QString &interface, const QString &path, const QString &method, const QVariantList &arguments = {}) const;
    [[nodiscard]] QStringList trayMenuLabels() const;
    void launch();
    [[nodiscard]] QImage trayPixels() const;
    [[nodiscard]] int menuBarHeight() const;
    void leaveToggleGuard() { m_fixture->scheduler.advance(700ms); }

    std::unique_ptr<ModelFixture> m_fixture;
    // Signed out: nothing stored, so the restore ends without asking the backend.
    MemoryKeychain m_keychain;
    std::unique_ptr<SupabaseAuthManager> m_account;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<AppDelegate> m_delegate;
    int m_updaterStarts = 0;
    int m_updateChecks = 0;
};

void AppDelegateTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == u"xcb", "runs on the test X server");
    QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "the test desktop has a tray");
    // A light application theme over the tray's dark panel: the mark takes the tray's contrast
    // (white), not the palette's (black), which would leave it unseen there.
    QPalette light = QGuiApplication::palette();
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QGuiApplication::setPalette(light);
}

void AppDelegateTest::init()
{
    m_fixture = std::make_unique<ModelFixture>();
    m_fixture->make();
    m_account = std::make_unique<SupabaseAuthManager>(nullptr, &m_keychain, &m_fixture->clock,
        SupabaseAuthManager::Settings {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key")});
    m_engine = std::make_unique<QQmlEngine>();
    m_updaterStarts = 0;
    m_updateChecks = 0;
    m_delegate = std::make_unique<AppDelegate>(AppDelegate::Services {*m_fixture->model, *m_account,
        *m_fixture->settings, *m_engine, [this] { ++m_updateChecks; }, [this] { ++m_updaterStarts; }, true});
}

void AppDelegateTest::cleanup()
{
    m_delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_engine.reset();
    m_account.reset();
    m_fixture.reset();
}

void AppDelegateTest::launch()
{
    m_delegate->applicationDidFinishLaunching();
    QVERIFY(QTest::qWaitForWindowExposed(m_delegate->mainWindow()));
    QTRY_VERIFY(m_delegate->statusItem()->geometry().isValid());
    // The tray has placed the icon and shows its mark, in the colour its background calls for
    // (which the delegate follows for up to 10 s): it now takes clicks where it is.
    QTRY_VERIFY_WITH_TIMEOUT(showsIdleMark(trayPixels()), 10000);
}

int AppDelegateTest::menuBarHeight() const
{
    const auto *bar = m_delegate->mainWindow()->property("menuBar").value<QQuickItem *>();
    return bar ? int(bar->height()) : -1;
}

QImage AppDelegateTest::trayPixels() const
{
    const QRect icon = m_delegate->statusItem()->geometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage();
}

void AppDelegateTest::launchShowsTheTrayAndTheCentredMainWindow()
{
    launch();
    QQuickWindow *window = m_delegate->mainWindow();
    QCOMPARE(window->title(), QStringLiteral("Quenlith"));
    // The content has the window's sizes; the menu bar comes on top of them.
    const int bar = menuBarHeight();
    QVERIFY(bar > 0);
    QCOMPARE(window->size(), QSize(980, 680 + bar));
    QCOMPARE(window->minimumSize(), QSize(860, 580 + bar));
    QQuickItem *content = findItem(window->contentItem(), QStringLiteral("mainWindowContent"));
    QVERIFY(content);
    QTRY_COMPARE(content->size(), QSizeF(980, 680));
    saveScreen(QStringLiteral("main-window-launched"));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((window->geometry().center() - centre).manhattanLength() <= 2, "centred on the first start");
    QVERIFY(m_delegate->statusItem()->isVisible());
    QCOMPARE(m_delegate->menu()->translationTitle(), QStringLiteral("Запустить перевод"));
    QCOMPARE(m_updaterStarts, 1);
    QCOMPARE(m_delegate->panel(), nullptr);
    // The tray menu holds the menu's items in their order.
    QStringList titles;
    for (QAction *action : m_delegate->statusItem()->contextMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(titles,
        QStringList({"Открыть Quenlith", "Запустить перевод", "-", "Скрыть Quenlith", "-", "Проверить обновления…",
            "Завершить Quenlith"}));
    m_delegate->menu()->checkForUpdates();
    QCOMPARE(m_updateChecks, 1);
}

void AppDelegateTest::trayMarkAndMenuFollowTheSession()
{
    launch(); // shows the idle mark

    m_fixture->model->toggle();
    QVERIFY(m_fixture->model->isRunning());
    QCOMPARE(m_delegate->menu()->translationTitle(), QStringLiteral("Остановить перевод"));
    QCOMPARE(
        m_delegate->menu()->action(ApplicationMenu::Item::translation)->text(), QStringLiteral("Остановить перевод"));
    QTRY_VERIFY(showsRunningMark(trayPixels()));

    leaveToggleGuard();
    m_delegate->menu()->toggleTranslation();
    QVERIFY(!m_fixture->model->isRunning());
    QCOMPARE(m_delegate->menu()->translationTitle(), QStringLiteral("Запустить перевод"));
    QTRY_VERIFY(showsIdleMark(trayPixels()));
}

void AppDelegateTest::theMarkTakesTheColoursTheTrayAsksForWhenTheyChange()
{
    X11DesktopEvents desktop;
    QVERIFY(desktop.isAvailable());
    AppDelegate::Services services {*m_fixture->model, *m_account, *m_fixture->settings, *m_engine, [] {}, [] {}, true};
    services.desktopEvents = &desktop;
    m_delegate = std::make_unique<AppDelegate>(std::move(services));
    launch(); // white, against the dark tray
    // Until the colour has held for a second the delegate still looks at the tray on its own.
    QTest::qWait(int(2 * AppDelegate::trayColorSteadyTakes * AppDelegate::trayColorRetryInterval.count()));

    // The tray takes a theme that asks its icons for an amber that stands out on its dark panel,
    // then one that asks for a dark grey on that same panel (as Xfce 4.20's tray asks for its
    // theme's black on its #353535 panel), then drops the wish; the icon stays embedded throughout.
    xcb_connection_t *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_atom_t colors = XcbQueries::internAtom(x11, "_NET_SYSTEM_TRAY_COLORS");
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        x11, xcb_get_selection_owner(x11, XcbQueries::internAtom(x11, "_NET_SYSTEM_TRAY_S0")), nullptr);
    const xcb_window_t tray = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    QVERIFY(tray != XCB_WINDOW_NONE);
    const auto dropColors = qScopeGuard([&] {
        xcb_delete_property(x11, tray, colors);
        xcb_flush(x11);
    });
    // Normal, error, warning and success, 16 bits a channel.
    const auto askFor = [&](std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
        const std::uint32_t value[12] {red, green, blue, red, green, blue, red, green, blue, red, green, blue};
        xcb_change_property(x11, XCB_PROP_MODE_REPLACE, tray, colors, XCB_ATOM_CARDINAL, 32, 12, value);
        xcb_flush(x11);
    };
    const auto pupilColour = [this] {
        const QImage icon = trayPixels();
        const qreal fit = std::min(icon.width() / 22.0, icon.height() / 15.0);
        const QPointF origin((icon.width() - 22 * fit) / 2, (icon.height() - 15 * fit) / 2);
        return QColor(icon.pixel((origin + pupil * fit).toPoint()));
    };
    askFor(0xffff, 0xa000, 0x0000);
    QTRY_VERIFY_WITH_TIMEOUT(pupilColour().red() > 200 && pupilColour().blue() < 80, 10000);

    // A dark grey would hardly show on the dark panel: the mark turns white instead.
    askFor(0x2000, 0x2000, 0x2000);
    QTRY_VERIFY_WITH_TIMEOUT(showsIdleMark(trayPixels()) && pupilColour().blue() > 200, 10000);
    QTest::qWait(int(2 * AppDelegate::trayColorSteadyTakes * AppDelegate::trayColorRetryInterval.count()));
    QVERIFY(showsIdleMark(trayPixels()));

    xcb_delete_property(x11, tray, colors);
    xcb_flush(x11);
    QTRY_VERIFY_WITH_TIMEOUT(showsIdleMark(trayPixels()), 10000);
}

void AppDelegateTest::closingHidesAndReopeningShowsAtTheSamePlace()
{
    launch();
    QQuickWindow *window = m_delegate->mainWindow();
    window->setGeometry(QRect(window->position() + QPoint(-120, 40), window->size() + QSize(60, 40)));
    QTRY_VERIFY(window->geometry().topLeft() != QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    QTRY_COMPARE(window->size(), QSize(1040, 720 + menuBarHeight()));
    const QRect placed = window->geometry();
    m_delegate->togglePopover();
    QVERIFY(m_delegate->panel());

    QVERIFY(!window->close()); // the close request is refused: the window is only hidden
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(m_delegate->panel(), nullptr);
    QCOMPARE(m_delegate->mainWindow(), window);
    QVERIFY(!m_delegate->hasVisibleWindows());
    QCOMPARE(m_fixture->settings->value(AppDelegate::frameAutosaveName).toRect(), placed);

    QVERIFY(m_delegate->applicationShouldHandleReopen(false));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->geometry(), placed);

    // A new launch restores the saved frame's size and centres the window on its screen.
    m_delegate.reset();
    m_delegate = std::make_unique<AppDelegate>(
        AppDelegate::Services {*m_fixture->model, *m_account, *m_fixture->settings, *m_engine, [] {}, [] {}, true});
    launch();
    QTRY_COMPARE(m_delegate->mainWindow()->size(), placed.size());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QTRY_VERIFY2((m_delegate->mainWindow()->geometry().center() - centre).manhattanLength() <= 2,
        "centred after the frame is restored");
}

void AppDelegateTest::ctrlHHidesOnlyTheMainWindow()
{
    launch();
    QQuickWindow *window = m_delegate->mainWindow();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    m_fixture->model->toggle();
    QVERIFY(DesktopInput::key(QStringLiteral("ctrl+h")));
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(m_fixture->model->isRunning()); // hiding never stops a session
    QVERIFY(m_delegate->statusItem()->isVisible());
}

void AppDelegateTest::trayClicksOpenAndCloseANewPanel()
{
    launch();
    const QRect icon = m_delegate->statusItem()->geometry();
    QVERIFY(DesktopInput::press(icon.center()));
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    QPointer<QQuickWindow> first = m_delegate->panel();

    QCOMPARE(first->size(), QSize(340, 520));
    QVERIFY(first->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(first->flags().testFlag(Qt::FramelessWindowHint));
    // The test tray is at the bottom: the panel opens 6 points above the icon, 8 inside the edge.
    const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE(first->geometry().bottom() + 1, icon.top() - 6);
    QCOMPARE(first->geometry().right() + 1, std::min(icon.center().x() + 170, frame.right() + 1 - 8));
    QVERIFY(frame.contains(first->geometry()));

    // Separate clicks, as a user gives them (not one double click).
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    QTest::qWait(apart);
    QVERIFY(DesktopInput::press(icon.center()));
    QTRY_COMPARE(m_delegate->panel(), nullptr);
    QVERIFY(first.isNull() || !first->isVisible());

    QTest::qWait(apart);
    QVERIFY(DesktopInput::press(icon.center()));
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    QVERIFY(m_delegate->panel() != first.data());
}

void AppDelegateTest::aQuickSecondTrayClickClosesThePanel()
{
    launch();
    // A click of the test before, still within the interval, would make the first click a double.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QSignalSpy activations(m_delegate->statusItem(), &QSystemTrayIcon::activated);
    QVERIFY(DesktopInput::doubleClick(m_delegate->statusItem()->geometry().center()));
    QTRY_COMPARE(activations.size(), 2);
    // The second click comes as a double click; it closes the panel the first one opened.
    QCOMPARE(activations.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(), QSystemTrayIcon::Trigger);
    QCOMPARE(activations.at(1).at(0).value<QSystemTrayIcon::ActivationReason>(), QSystemTrayIcon::DoubleClick);
    QCOMPARE(m_delegate->panel(), nullptr);
}

void AppDelegateTest::theTrayClickWhosePressClosedThePanelDoesNotReopenIt_data()
{
    // A tray that draws the icon itself (StatusNotifierItem): the press on the icon lands outside
    // the program and the monitor closes the panel; the tray's activation comes at the release.
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("reopens");
    QTest::newRow("activation at the release") << 120 << false;
    QTest::newRow("at the end of the window") << 500 << false;
    QTest::newRow("a later click on the icon") << 501 << true;
    QTest::newRow("long after a click elsewhere") << 5000 << true;
}

void AppDelegateTest::theTrayClickWhosePressClosedThePanelDoesNotReopenIt()
{
    QFETCH(int, afterMs);
    QFETCH(bool, reopens);
    QPointer<FakeClickMonitor> monitor;
    AppDelegate::Services services {*m_fixture->model, *m_account, *m_fixture->settings, *m_engine, [] {}, [] {}, true};
    services.makeClickMonitor = [&monitor](GlobalClickMonitor::WindowList) {
        auto made = std::make_unique<FakeClickMonitor>();
        monitor = made.get();
        return made;
    };
    services.clock = &m_fixture->clock;
    m_delegate = std::make_unique<AppDelegate>(std::move(services));
    launch();
    QSystemTrayIcon *tray = m_delegate->statusItem();

    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(m_delegate->panel());
    QVERIFY(monitor && monitor->active);

    monitor->clickOutside();
    QCOMPARE(m_delegate->panel(), nullptr);
    QVERIFY(monitor.isNull() || !monitor->active);
    m_fixture->clock.advance(std::chrono::milliseconds(afterMs));
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(m_delegate->panel() != nullptr, reopens);

    // Only that one click is taken for the closing one: the next opens or closes as usual.
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(m_delegate->panel() != nullptr, !reopens);
}

void AppDelegateTest::oneClickOpensTheMenuAfterEscapeClosedIt()
{
    launch();
    QQuickWindow *window = m_delegate->mainWindow();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *bar = window->property("menuBar").value<QQuickItem *>();
    QVERIFY(bar);
    QQuickItem *title = nullptr;
    QVERIFY(QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, 0)));
    QVERIFY(title);
    QObject *menu = title->property("menu").value<QObject *>();
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("quenlithMenu"));
    const QPoint onTitle = title->mapToGlobal(QPointF(title->width() / 2, title->height() / 2)).toPoint();

    // The pointer stays on the title throughout, as after a user's click.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(DesktopInput::press(onTitle));
        QTRY_VERIFY2(menu->property("opened").toBool(), qPrintable(QStringLiteral("round %1").arg(round)));
        if (round == 1)
            saveScreen(QStringLiteral("menu-after-escape"));
        QVERIFY(DesktopInput::key(QStringLiteral("Escape")));
        QTRY_VERIFY(!menu->property("visible").toBool());
    }
    // A click on the title of the open menu still closes it.
    QVERIFY(DesktopInput::press(onTitle));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(DesktopInput::press(onTitle));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QVERIFY(DesktopInput::press(onTitle));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(DesktopInput::key(QStringLiteral("Escape")));
    QTRY_VERIFY(!menu->property("visible").toBool());
    // And a click elsewhere in the window, far from the menu, closes it too.
    QVERIFY(DesktopInput::press(onTitle));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(DesktopInput::press(window->mapToGlobal(QPoint(window->width() - 20, window->height() - 20))));
    QTRY_VERIFY(!menu->property("visible").toBool());
}

void AppDelegateTest::aClickElsewhereClosesThePanelButNotOneInOurWindow()
{
    launch();
    m_delegate->togglePopover();
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    QPointer<QQuickWindow> panel = m_delegate->panel();

    // In the main window: the panel stays.
    QVERIFY(DesktopInput::press(m_delegate->mainWindow()->geometry().center()));
    QTest::qWait(200);
    QVERIFY(!panel.isNull() && panel->isVisible());

    // Just beside the panel, where its shadow lies over the desktop: it closes, as the shadow takes
    // no clicks.
    const QRect around = panel->geometry();
    QPoint beside(around.left() - 10, around.center().y());
    if (m_delegate->mainWindow()->geometry().contains(beside))
        beside = QPoint(around.right() + 10, around.center().y());
    QVERIFY(!m_delegate->mainWindow()->geometry().contains(beside));
    QVERIFY(DesktopInput::press(beside));
    QTRY_VERIFY(panel.isNull());
    m_delegate->togglePopover();
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    panel = m_delegate->panel();

    // On the bare desktop: it closes; a right click counts too.
    const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(DesktopInput::press(frame.topLeft() + QPoint(20, 20), 3));
    QTRY_VERIFY(panel.isNull());
    QVERIFY(m_delegate->mainWindow()->isVisible());
}

void AppDelegateTest::terminationRecordsTheRunningSession()
{
    launch();
    m_fixture->startConnected();
    m_fixture->scheduler.advance(3s);
    QVERIFY(m_fixture->model->isRunning());

    m_delegate->applicationWillTerminate();
    QVERIFY(!m_fixture->model->isRunning());
    // What a new process would read from the file.
    QSettings onDisk(m_fixture->settingsPath(), QSettings::IniFormat);
    const auto history
        = TranslationSessionRecord::decodeHistory(onDisk.value("translationSessionHistory").toByteArray());
    QVERIFY(history);
    QCOMPARE(history->size(), 1);
    QVERIFY(history->first().duration >= 3);
}

void AppDelegateTest::committingSessionDataSavesButKeepsTheSessionRunning()
{
    launch();
    m_delegate->followApplication(*qApp);
    m_fixture->startConnected();
    m_fixture->scheduler.advance(3s);
    QQuickWindow *window = m_delegate->mainWindow();
    window->setPosition(window->position() + QPoint(30, 20));
    QTRY_VERIFY(window->geometry() != m_fixture->settings->value(AppDelegate::frameAutosaveName).toRect());

    // What the desktop session sends at a logout that may still be cancelled, or at a checkpoint.
    auto *manager = qApp->findChild<QSessionManager *>();
    QVERIFY(manager);
    Q_EMIT qApp->commitDataRequest(*manager);

    QVERIFY(m_fixture->model->isRunning());
    QSettings onDisk(m_fixture->settingsPath(), QSettings::IniFormat);
    QCOMPARE(onDisk.value(AppDelegate::frameAutosaveName).toRect(), window->geometry());
    // The session goes on and is recorded at its end.
    m_fixture->scheduler.advance(2s);
    m_delegate->applicationWillTerminate();
    QSettings after(m_fixture->settingsPath(), QSettings::IniFormat);
    const auto history
        = TranslationSessionRecord::decodeHistory(after.value("translationSessionHistory").toByteArray());
    QVERIFY(history);
    QCOMPARE(history->size(), 1);
    QVERIFY(history->first().duration >= 5);
}

void AppDelegateTest::withoutATrayTheMenuOpensThePanelAtThePointer()
{
    m_delegate = std::make_unique<AppDelegate>(
        AppDelegate::Services {*m_fixture->model, *m_account, *m_fixture->settings, *m_engine, [] {}, [] {}, false});
    m_delegate->applicationDidFinishLaunching();
    QVERIFY(QTest::qWaitForWindowExposed(m_delegate->mainWindow()));
    QCOMPARE(m_delegate->statusItem(), nullptr);
    QVERIFY(m_delegate->menu()->hasPanelItem());
    QCOMPARE(m_delegate->menu()->panelTitle(), QStringLiteral("Панель управления"));

    const QPoint pointer(600, 300);
    QCursor::setPos(pointer);
    QTRY_COMPARE(QCursor::pos(), pointer);
    m_delegate->menu()->openPanel();
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    QTRY_COMPARE(m_delegate->panel()->position(), QPoint(430, 306));
    m_delegate->menu()->openPanel();
    QCOMPARE(m_delegate->panel(), nullptr);
}

// Under XWayland no click on a native Wayland window, on the shell's bar or its background reaches
// the program, and the pointer it reports is stale: the panel takes the focus as it opens and
// closes when another program takes it, and without a tray's position it opens by the desktop's
// status icons, not at the pointer.
void AppDelegateTest::inAWaylandSessionThePanelTakesTheFocusAndOpensAtTheStatusArea()
{
    AppDelegate::Services services {
        *m_fixture->model, *m_account, *m_fixture->settings, *m_engine, [] {}, [] {}, false};
    services.waylandSession = true;
    m_delegate = std::make_unique<AppDelegate>(std::move(services));
    m_delegate->applicationDidFinishLaunching();
    QVERIFY(QTest::qWaitForWindowExposed(m_delegate->mainWindow()));

    const QPoint pointer(600, 300);
    QCursor::setPos(pointer);
    QTRY_COMPARE(QCursor::pos(), pointer);
    m_delegate->menu()->openPanel();
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    QPointer<QQuickWindow> panel = m_delegate->panel();
    // The test desktop's panel is at the bottom: the right end, just above it.
    const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(panel->geometry().right(), frame.right() - PanelPlacement::sideMargin);
    QCOMPARE(panel->geometry().bottom(), frame.bottom() - PanelPlacement::iconGap);
    QVERIFY(!panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QTRY_VERIFY(panel && panel->isActive());

    // Focus moves to another program with no click the program could see, as a click on a native
    // window moves it: the panel closes.
    QProcess other;
    other.start(QStringLiteral("xmessage"),
        {QStringLiteral("-name"), QStringLiteral("quenlith-test-other"), QStringLiteral("another program")});
    QVERIFY(other.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--classname"),
                                      QStringLiteral("quenlith-test-other"), QStringLiteral("windowactivate")}),
        0, 10000);
    QTRY_VERIFY(panel.isNull());
    other.kill();
    other.waitForFinished(5000);
}

// GNOME's shell gives the focus back to the window that had it as its menu closes, just after the
// menu's item was chosen: a panel that took the focus before would close at once.
void AppDelegateTest::inAWaylandSessionThePanelChosenInTheHostsMenuOpensOnceTheMenuCloses()
{
    FakeStatusNotifierWatcher watcher(QStringLiteral("tray-watcher"));
    QVERIFY(watcher.start());
    watcher.setHostRegistered(true);
    AppDelegate::Services services {
        *m_fixture->model, *m_account, *m_fixture->settings, *m_engine, [] {}, [] {}, false};
    services.waylandSession = true;
    m_delegate = std::make_unique<AppDelegate>(std::move(services));
    m_delegate->applicationDidFinishLaunching();
    QTRY_VERIFY(m_delegate->statusNotifierItem() != nullptr);
    const auto menuEvent = [this](const QString &event) {
        return callItem(QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("/MenuBar"), QStringLiteral("Event"),
            {0, event, QVariant::fromValue(QDBusVariant(0)), 0u})
            .type();
    };
    QAction *panelItem = m_delegate->menu()->action(ApplicationMenu::Item::panel);

    // Chosen while the host shows the menu: the panel waits for the menu to close.
    QCOMPARE(menuEvent(QStringLiteral("opened")), QDBusMessage::ReplyMessage);
    panelItem->trigger();
    QTest::qWait(300);
    QCOMPARE(m_delegate->panel(), nullptr);
    // Then, once the shell has given the focus back behind its menu, it opens.
    QElapsedTimer closed;
    closed.start();
    QCOMPARE(menuEvent(QStringLiteral("closed")), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    QVERIFY2(
        closed.elapsed() >= AppDelegate::hostMenuSettle.count() - 50, qPrintable(QString::number(closed.elapsed())));
    m_delegate->togglePopover();
    QCOMPARE(m_delegate->panel(), nullptr);

    // A host that never says its menu closed: the panel opens all the same, a moment later.
    QCOMPARE(menuEvent(QStringLiteral("opened")), QDBusMessage::ReplyMessage);
    QElapsedTimer chosen;
    chosen.start();
    panelItem->trigger();
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    QVERIFY2(
        chosen.elapsed() >= AppDelegate::hostMenuCloseWait.count() - 50, qPrintable(QString::number(chosen.elapsed())));
    m_delegate->togglePopover();

    // With no menu showing, the item opens the panel at once.
    m_delegate->togglePopover();
    QVERIFY(m_delegate->panel());
}

QDBusMessage AppDelegateTest::callItem(
    const QString &interface, const QString &path, const QString &method, const QVariantList &arguments) const
{
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));
    QDBusMessage message
        = QDBusMessage::createMethodCall(m_delegate->statusNotifierItem()->serviceName(), path, interface, method);
    message.setArguments(arguments);
    return host.call(message, QDBus::BlockWithGui, 5000);
}

QStringList AppDelegateTest::trayMenuLabels() const
{
    const QDBusMessage reply = callItem(QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("/MenuBar"),
        QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    DBusMenuLayoutItem root;
    reply.arguments().at(1).value<QDBusArgument>() >> root;
    QStringList labels;
    for (const DBusMenuLayoutItem &child : root.children)
        labels << child.properties.value(QStringLiteral("label"), QStringLiteral("-")).toString();
    return labels;
}

// A desktop whose panel hosts StatusNotifierItems (GNOME's extension, Xfce, KDE): the icon is the
// item, named by theme icon; its menu starts with the panel, since some hosts show only the menu;
// a click opens the panel where the host says the icon was clicked, and a second click closes it.
void AppDelegateTest::aStatusNotifierHostShowsTheItemAndOpensThePanelWhereClicked()
{
    FakeStatusNotifierWatcher watcher(QStringLiteral("tray-watcher"));
    QVERIFY(watcher.start());
    watcher.setHostRegistered(true);

    m_delegate->applicationDidFinishLaunching();
    QVERIFY(QTest::qWaitForWindowExposed(m_delegate->mainWindow()));
    QTRY_VERIFY(m_delegate->statusNotifierItem() != nullptr);
    QCOMPARE(m_delegate->statusItem(), nullptr);
    QVERIFY(!m_delegate->menu()->hasPanelItem());
    QCOMPARE(watcher.registeredItems().value(0), m_delegate->statusNotifierItem()->serviceName());

    const QDBusMessage iconName
        = callItem(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("IconName")});
    QCOMPARE(
        iconName.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("quenlith-symbolic"));
    QCOMPARE(trayMenuLabels(),
        QStringList({QStringLiteral("Панель управления"), QStringLiteral("-"), QStringLiteral("Открыть Quenlith"),
            QStringLiteral("Запустить перевод"), QStringLiteral("-"), QStringLiteral("Скрыть Quenlith"),
            QStringLiteral("-"), QStringLiteral("Проверить обновления…"), QStringLiteral("Завершить Quenlith")}));

    // GNOME's top bar, right of the middle: the panel drops from the click, not from the pointer.
    QCursor::setPos(QPoint(30, 32));
    const QPoint clicked(1135, 16);
    QCOMPARE(callItem(QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("Activate"), {clicked.x(), clicked.y()})
                 .type(),
        QDBusMessage::ReplyMessage);
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    const QRect frame = QGuiApplication::screenAt(clicked)->availableGeometry();
    QTRY_COMPARE(
        m_delegate->panel()->position(), PanelPlacement::origin(QRect(clicked, QSize(1, 1)), QCursor::pos(), frame));

    (void)callItem(QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("Activate"), {clicked.x(), clicked.y()});
    QTRY_COMPARE(m_delegate->panel(), nullptr);

    // The menu's first item opens the panel, as a host's click on it does.
    m_delegate->menu()->action(ApplicationMenu::Item::panel)->trigger();
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    m_delegate->togglePopover();
    QCOMPARE(m_delegate->panel(), nullptr);

    // A host that shows the menu for a click on the icon (GNOME's) says only that it shows it: that
    // is the click on the icon, and it closes an open panel. Reading the menu does not.
    m_delegate->togglePopover();
    QTRY_VERIFY(m_delegate->panel() && m_delegate->panel()->isExposed());
    (void)callItem(
        QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("/MenuBar"), QStringLiteral("AboutToShow"), {0});
    QTest::qWait(200);
    QVERIFY(m_delegate->panel());
    (void)callItem(QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("/MenuBar"), QStringLiteral("Event"),
        {0, QStringLiteral("opened"), QVariant::fromValue(QDBusVariant(0)), 0u});
    QTRY_COMPARE(m_delegate->panel(), nullptr);

    // The host goes and no XEmbed tray may take its place (Qt's icon chose the host at the start):
    // the menu bar offers the panel again.
    const auto menuBarTitles = [this] {
        QStringList titles;
        auto *menu = m_delegate->mainWindow()->findChild<QObject *>(QStringLiteral("quenlithMenu"));
        for (int i = 0; menu && i < menu->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            titles << (item ? item->property("text").toString() : QString());
        }
        return titles;
    };
    QVERIFY(!menuBarTitles().contains(QStringLiteral("Панель управления")));
    watcher.setHostRegistered(false);
    QTRY_COMPARE(m_delegate->statusNotifierItem(), nullptr);
    QCOMPARE(m_delegate->statusItem(), nullptr);
    QVERIFY(m_delegate->menu()->hasPanelItem());
    QTRY_COMPARE(menuBarTitles().value(1), QStringLiteral("Панель управления"));
}

// The panel with its tray started after the program (an autostart race; the extension enabled
// later): the XEmbed icon gives way to the item without a restart, and comes back, with the menu
// bar's panel item gone meanwhile, when the host goes.
void AppDelegateTest::aHostThatComesLaterTakesTheIconOverAndGivesItBack()
{
    launch();
    QVERIFY(m_delegate->statusItem() != nullptr);
    QCOMPARE(m_delegate->statusNotifierItem(), nullptr);
    QVERIFY(!m_delegate->menu()->hasPanelItem());

    auto watcher = std::make_unique<FakeStatusNotifierWatcher>(QStringLiteral("late-watcher"));
    QVERIFY(watcher->start());
    watcher->setHostRegistered(true);
    QTRY_VERIFY(m_delegate->statusNotifierItem() != nullptr);
    QCOMPARE(m_delegate->statusItem(), nullptr);
    QVERIFY(!m_delegate->menu()->hasPanelItem());

    watcher->stop();
    watcher.reset();
    QTRY_VERIFY(m_delegate->statusItem() != nullptr);
    QCOMPARE(m_delegate->statusNotifierItem(), nullptr);
    QVERIFY(!m_delegate->menu()->hasPanelItem());
    QTRY_VERIFY(m_delegate->statusItem()->geometry().isValid());
}

QTEST_MAIN(AppDelegateTest)
void AppDelegateTest::openLoginBringsTheHiddenMainWindowBack()
{
    launch();
    QTRY_VERIFY(!m_account->isCheckingSession());
    m_delegate->hideMainWindow();
    QTRY_VERIFY(!m_delegate->mainWindow()->isVisible());

    m_delegate->togglePopover();
    QQuickWindow *panel = m_delegate->panel();
    QTRY_VERIFY(panel && panel->isExposed());
    QQuickItem *button = findItem(panel->contentItem(), QStringLiteral("openLogin"));
    QVERIFY(button);
    const QPointF centre = button->mapToGlobal(QPointF(button->width() / 2, button->height() / 2));
    QVERIFY(DesktopInput::press(centre.toPoint()));
    // The panel's own window is skipped: the main window, found by its title, comes back.
    QTRY_VERIFY(m_delegate->mainWindow()->isVisible());
    QVERIFY(m_delegate->panel());
}

void AppDelegateTest::repeatedOpeningsKeepMemoryFlat()
{
    launch();
    QTRY_VERIFY(!m_account->isCheckingSession());
    const auto openAndClose = [this](qint64 *firstFrameNs) {
        QElapsedTimer clock;
        std::atomic<qint64> swapped {-1};
        clock.start();
        m_delegate->togglePopover();
        QQuickWindow *panel = m_delegate->panel();
        QVERIFY(panel);
        // Swapped on the render thread; the first frame cannot come before the window is mapped.
        connect(
            panel, &QQuickWindow::frameSwapped, panel,
            [&] {
                qint64 expected = -1;
                swapped.compare_exchange_strong(expected, clock.nsecsElapsed());
            },
            Qt::DirectConnection);
        QTRY_VERIFY(swapped.load() >= 0);
        if (firstFrameNs)
            *firstFrameNs = swapped.load();
        m_delegate->togglePopover();
        QCOMPARE(m_delegate->panel(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // Warm up: the engine compiles the panel's QML and caches its types at the first openings.
    qint64 first = 0;
    openAndClose(&first);
    for (int i = 0; i < 9; ++i)
        openAndClose(nullptr);
    const qint64 before = residentBytes();
    QList<qint64> frames;
    for (int i = 0; i < 200; ++i) {
        qint64 ns = 0;
        openAndClose(&ns);
        if (QTest::currentTestFailed())
            return;
        frames << ns;
    }
    const qint64 after = residentBytes();
    std::sort(frames.begin(), frames.end());
    qInfo("first frame after showPanel(): first opening %.1f ms, then median %.1f ms, max %.1f ms", first / 1e6,
        frames.at(frames.size() / 2) / 1e6, frames.last() / 1e6);
    qInfo("resident memory: %.1f MB before, %.1f MB after 200 openings (%+.2f MB)", before / 1048576.0,
        after / 1048576.0, (after - before) / 1048576.0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine, so resident memory grows with every opening
    // whatever is freed; its leak check at exit stands in for this measure.
    QSKIP("resident memory says nothing about leaks under AddressSanitizer");
#endif
    QVERIFY2(after - before <= 5 * 1024 * 1024, "the panel and its controller go with every closing");
}

#include "AppDelegateTest.moc"
