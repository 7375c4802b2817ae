// The control panel's presenter on its own, offscreen: panels made by the test, a click monitor and
// a clock that move only when told. Every opening makes a new panel that closing discards with its
// controller; where the panel opens; a click outside closes it and the tray click that follows at
// once does not reopen it; a panel chosen in a host's menu in a Wayland session waits for the menu.

#include "app/PanelPresenter.h"
#include "FakeClickMonitor.h"
#include "ManualClock.h"
#include "shell/panel/PanelPlacement.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<QPoint>)

class PanelPresenterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void everyOpeningMakesANewPanelThatClosingDiscards();
    void aClickOutsideClosesThePanelAndItsTrayClickDoesNotReopenIt_data();
    void aClickOutsideClosesThePanelAndItsTrayClickDoesNotReopenIt();
    void aPanelOpenedAndClosedOtherwiseLeavesTheTrayClickItsOwn();
    void thePanelOpensAtTheTrayIconElseTheClickElseThePointer_data();
    void thePanelOpensAtTheTrayIconElseTheClickElseThePointer();
    void aPanelChosenInTheHostsMenuWaitsForTheMenuInAWaylandSession_data();
    void aPanelChosenInTheHostsMenuWaitsForTheMenuInAWaylandSession();

private:
    void make(bool waylandSession);

    ManualClock m_clock;
    std::optional<QRect> m_trayIcon;
    int m_made = 0;
    QPointer<QQuickWindow> m_lastWindow;
    QPointer<QObject> m_lastController;
    QPointer<FakeClickMonitor> m_monitor;
    GlobalClickMonitor::WindowList m_ownWindows;
    std::unique_ptr<PanelPresenter> m_presenter;
};

void PanelPresenterTest::init()
{
    m_trayIcon.reset();
    m_made = 0;
    make(false);
}

void PanelPresenterTest::cleanup()
{
    m_presenter.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PanelPresenterTest::make(bool waylandSession)
{
    m_presenter.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_presenter = std::make_unique<PanelPresenter>(
        PanelPresenter::Services {[this] {
                                      ++m_made;
                                      auto window = std::make_unique<QQuickWindow>();
                                      auto controller = std::make_unique<QObject>();
                                      m_lastWindow = window.get();
                                      m_lastController = controller.get();
                                      return PanelPresenter::Panel {std::move(window), std::move(controller)};
                                  },
            [this](GlobalClickMonitor::WindowList ownWindows) {
                m_ownWindows = std::move(ownWindows);
                auto monitor = std::make_unique<FakeClickMonitor>();
                m_monitor = monitor.get();
                return monitor;
            },
            &m_clock, [this] { return m_trayIcon; }, waylandSession});
}

void PanelPresenterTest::everyOpeningMakesANewPanelThatClosingDiscards()
{
    QCOMPARE(m_presenter->window(), nullptr);
    m_presenter->toggle(std::nullopt);
    QPointer<QQuickWindow> first = m_presenter->window();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first.data(), m_lastWindow.data());
    QCOMPARE(first->size(), PanelPlacement::panelSize);
    QVERIFY(first->flags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(first->flags().testFlag(Qt::WindowStaysOnTopHint));
    QPointer<QObject> firstController = m_lastController;
    // The monitor watches while the panel is open, with the panel among the program's own windows.
    QVERIFY(m_monitor && m_monitor->active);
    QVERIFY(m_ownWindows().contains(first->winId()));

    m_presenter->toggle(std::nullopt);
    QCOMPARE(m_presenter->window(), nullptr);
    QVERIFY(!m_presenter->isVisible());
    QVERIFY(m_monitor.isNull());
    // Closed from one of its own handlers, the panel must outlive the handler: both go once the
    // event loop is back.
    QVERIFY(first && !first->isVisible());
    QVERIFY(firstController);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(firstController.isNull());

    m_presenter->toggle(std::nullopt);
    QCOMPARE(m_made, 2);
    QVERIFY(m_presenter->isVisible());
    QVERIFY(m_monitor && m_monitor->active);
    m_presenter->close();
    m_presenter->close(); // closing a closed panel is nothing
    QCOMPARE(m_presenter->window(), nullptr);
}

void PanelPresenterTest::aClickOutsideClosesThePanelAndItsTrayClickDoesNotReopenIt_data()
{
    QTest::addColumn<bool>("byHostMenu");
    QTest::addColumn<bool>("trayClickReopens");
    QTest::newRow("a click outside, whose release the tray reports") << false << false;
    // A host that shows the item's menu for a click on the icon says only that it shows it, and
    // reports no click of its own after it.
    QTest::newRow("the host's menu opening") << true << true;
}

void PanelPresenterTest::aClickOutsideClosesThePanelAndItsTrayClickDoesNotReopenIt()
{
    QFETCH(bool, byHostMenu);
    QFETCH(bool, trayClickReopens);
    m_presenter->toggleUnlessClosingClick(std::nullopt);
    QVERIFY(m_presenter->window());
    if (byHostMenu)
        m_presenter->hostMenuOpened();
    else
        m_monitor->clickOutside();
    QCOMPARE(m_presenter->window(), nullptr);
    QVERIFY(m_monitor.isNull());
    m_clock.advance(PanelPresenter::closingClickWindow);
    m_presenter->toggleUnlessClosingClick(std::nullopt);
    QCOMPARE(m_presenter->window() != nullptr, trayClickReopens);
}

void PanelPresenterTest::aPanelOpenedAndClosedOtherwiseLeavesTheTrayClickItsOwn()
{
    // After a click outside, a panel opened and closed from the menu: the tray's click right after
    // is a click of its own, and opens the panel; while a panel is open, it closes it.
    m_presenter->toggleUnlessClosingClick(std::nullopt);
    m_monitor->clickOutside();
    m_presenter->toggle(std::nullopt);
    QVERIFY(m_presenter->window());
    m_presenter->toggle(std::nullopt);
    QCOMPARE(m_presenter->window(), nullptr);
    m_presenter->toggleUnlessClosingClick(std::nullopt);
    QVERIFY(m_presenter->window());
    m_presenter->toggleUnlessClosingClick(std::nullopt);
    QCOMPARE(m_presenter->window(), nullptr);
    QCOMPARE(m_made, 3);
}

void PanelPresenterTest::thePanelOpensAtTheTrayIconElseTheClickElseThePointer_data()
{
    QTest::addColumn<std::optional<QRect>>("trayIcon");
    QTest::addColumn<std::optional<QPoint>>("clickedAt");
    QTest::addColumn<bool>("waylandSession");
    // What the panel drops from: the tray icon, the click's point, or none (the pointer).
    QTest::addColumn<std::optional<QRect>>("anchor");
    // Offscreen the screen's whole area is available: the status area is its bottom right.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect icon(screen.right() - 60, screen.bottom() - 24, 24, 24);
    const QPoint click(screen.center().x() + 100, 12);
    const std::optional<QRect> none;
    QTest::newRow("the tray icon before the host's click")
        << std::optional(icon) << std::optional(click) << false << std::optional(icon);
    QTest::newRow("the host's click where no XEmbed icon is")
        << none << std::optional(click) << false << std::optional(QRect(click, QSize(1, 1)));
    QTest::newRow("the pointer with neither") << none << std::optional<QPoint>() << false << none;
    QTest::newRow("the tray icon in a Wayland session")
        << std::optional(icon) << std::optional<QPoint>() << true << std::optional(icon);
    QTest::newRow("the status area for a stale pointer in a Wayland session")
        << none << std::optional<QPoint>() << true
        << std::optional(PanelPlacement::statusArea(screen, QGuiApplication::primaryScreen()->availableGeometry()));
}

void PanelPresenterTest::thePanelOpensAtTheTrayIconElseTheClickElseThePointer()
{
    QFETCH(std::optional<QRect>, trayIcon);
    QFETCH(std::optional<QPoint>, clickedAt);
    QFETCH(bool, waylandSession);
    QFETCH(std::optional<QRect>, anchor);
    make(waylandSession);
    m_trayIcon = trayIcon;
    QCursor::setPos(QPoint(200, 150));

    m_presenter->toggleUnlessClosingClick(clickedAt);
    QQuickWindow *panel = m_presenter->window();
    QVERIFY(panel);
    const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(panel->position(), PanelPlacement::origin(anchor, QCursor::pos(), frame));
    // Only in a Wayland session does the panel take the focus: losing it is how it learns that the
    // user went elsewhere.
    QCOMPARE(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus), !waylandSession);
}

void PanelPresenterTest::aPanelChosenInTheHostsMenuWaitsForTheMenuInAWaylandSession_data()
{
    QTest::addColumn<bool>("waylandSession");
    QTest::addColumn<bool>("hostSaysItClosed");
    // How long after the menu's item was chosen, or after the host said its menu closed, the panel
    // opens at the earliest.
    QTest::addColumn<int>("waitMs");
    QTest::newRow("elsewhere at once") << false << true << 0;
    QTest::newRow("once the menu closed and the shell settled")
        << true << true << int(PanelPresenter::hostMenuSettle.count());
    QTest::newRow("a host that never says the menu closed")
        << true << false << int(PanelPresenter::hostMenuCloseWait.count());
}

void PanelPresenterTest::aPanelChosenInTheHostsMenuWaitsForTheMenuInAWaylandSession()
{
    QFETCH(bool, waylandSession);
    QFETCH(bool, hostSaysItClosed);
    QFETCH(int, waitMs);
    make(waylandSession);

    m_presenter->hostMenuOpened();
    QElapsedTimer since;
    since.start();
    m_presenter->toggleFromMenu();
    if (waitMs == 0) {
        QVERIFY(m_presenter->window());
        return;
    }
    if (hostSaysItClosed) {
        QTest::qWait(200);
        QCOMPARE(m_presenter->window(), nullptr);
        since.restart();
        m_presenter->hostMenuClosed();
    }
    QCOMPARE(m_presenter->window(), nullptr);
    QTRY_VERIFY(m_presenter->window());
    QVERIFY2(since.elapsed() >= waitMs - 50, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(m_made, 1);

    // With the menu gone the item toggles at once; a panel opened another way meanwhile is kept.
    m_presenter->toggleFromMenu();
    QCOMPARE(m_presenter->window(), nullptr);
    m_presenter->hostMenuOpened();
    m_presenter->toggleFromMenu();
    m_presenter->toggle(std::nullopt);
    QPointer<QQuickWindow> opened = m_presenter->window();
    QVERIFY(opened);
    m_presenter->hostMenuClosed();
    QTest::qWait(int(PanelPresenter::hostMenuSettle.count()) + 200);
    QCOMPARE(m_presenter->window(), opened.data());
    QCOMPARE(m_made, 2);
}

QTEST_MAIN(PanelPresenterTest)
#include "PanelPresenterTest.moc"
