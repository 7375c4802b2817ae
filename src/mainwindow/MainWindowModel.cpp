#include "mainwindow/MainWindowModel.h"

#include "account/SupabaseAuthManager.h"
#include "engine/AppState.h"
#include "engine/InterfaceLanguage.h"
#include "mainwindow/auth/AuthViewModel.h"
#include "mainwindow/dashboard/DashboardModel.h"
#include "mainwindow/dashboard/UpdateBannerModel.h"
#include "mainwindow/pages/OverviewModel.h"
#include "mainwindow/pages/PaymentsPageModel.h"
#include "mainwindow/pages/ProfilePageModel.h"
#include "mainwindow/pages/StatisticsModel.h"
#include "mainwindow/pages/SubscriptionPageModel.h"
#include "platform/core/PropertyChange.h"

#include <QQmlEngine>

#include <initializer_list>

MainWindowModel::MainWindowModel(AppState &state, InterfaceLanguage &language, SupabaseAuthManager &auth,
    const Clock &clock, MainScheduler &scheduler, UrlOpener &opener, ProfileAvatarStore &avatars, QObject *parent)
    : MainWindowModel(
        state, language, auth, clock, scheduler, opener, avatars, [&state] { state.syncUsageWithAccount(); }, parent)
{ }

MainWindowModel::MainWindowModel(AppState &state, InterfaceLanguage &language, SupabaseAuthManager &auth,
    const Clock &clock, MainScheduler &scheduler, UrlOpener &opener, ProfileAvatarStore &avatars, Sync sync,
    QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_language(language)
    , m_auth(auth)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_opener(opener)
    , m_syncTrigger(auth, std::move(sync))
    , m_updateBanner(std::make_unique<UpdateBannerModel>(*this))
    , m_dashboard(std::make_unique<DashboardModel>(*this))
    , m_overviewPage(std::make_unique<OverviewModel>(state, language, auth, clock, scheduler))
    , m_profilePage(std::make_unique<ProfilePageModel>(*this, avatars))
    , m_statisticsPage(std::make_unique<StatisticsModel>(state, language, clock, scheduler))
    , m_subscriptionPage(std::make_unique<SubscriptionPageModel>(*this))
    , m_paymentsPage(std::make_unique<PaymentsPageModel>(language))
{
    // Handed to the views through properties; the root, not the views' engine, owns them.
    for (QObject *model :
        std::initializer_list<QObject *> {m_updateBanner.get(), m_dashboard.get(), m_overviewPage.get(),
            m_profilePage.get(), m_statisticsPage.get(), m_subscriptionPage.get(), m_paymentsPage.get()})
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    connect(&m_auth, &SupabaseAuthManager::isCheckingSessionChanged, this, &MainWindowModel::updateScreen);
    connect(&m_auth, &SupabaseAuthManager::isAuthenticatedChanged, this, &MainWindowModel::updateScreen);
    connect(&m_language, &InterfaceLanguage::changed, this, &MainWindowModel::isRussianChanged);
    updateScreen();
}

MainWindowModel::~MainWindowModel() = default;

MainWindowModel::Screen MainWindowModel::currentScreen() const
{
    return m_screen;
}

QString MainWindowModel::screen() const
{
    switch (m_screen) {
    case Screen::loading:
        return QStringLiteral("loading");
    case Screen::signIn:
        return QStringLiteral("signIn");
    case Screen::dashboard:
        return QStringLiteral("dashboard");
    }
    return {};
}

bool MainWindowModel::isRussian() const
{
    return m_language.isRussian();
}

void MainWindowModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (m_authView)
        m_authView->setShown(shown);
    Q_EMIT shownChanged();
    updatePagesShown();
    if (shown)
        m_syncTrigger.appeared();
}

void MainWindowModel::updateScreen()
{
    // While the restore runs neither the sign-in screen nor the dashboard shows, whatever the
    // manager already holds.
    Screen screen = Screen::signIn;
    if (m_auth.isCheckingSession())
        screen = Screen::loading;
    else if (m_auth.isAuthenticated())
        screen = Screen::dashboard;
    if (screen == m_screen && (screen != Screen::signIn || m_authView))
        return;

    // The old sign-in state goes only after the view has let go of it.
    std::unique_ptr<AuthViewModel> previous = std::move(m_authView);
    m_screen = screen;
    if (screen == Screen::signIn) {
        m_authView = std::make_unique<AuthViewModel>(m_language, m_auth, m_clock, m_scheduler, m_opener);
        // Handed to the view through a property; the root, not the view's engine, owns it.
        QQmlEngine::setObjectOwnership(m_authView.get(), QQmlEngine::CppOwnership);
        m_authView->setShown(m_shown);
    }
    updatePagesShown();
    Q_EMIT screenChanged();
    if (previous)
        previous.release()->deleteLater();
}

void MainWindowModel::setUpdates(UpdateManager *updates)
{
    changeProperty(this, m_updates, updates, &MainWindowModel::updatesChanged);
}

QUrl MainWindowModel::viewUrl()
{
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quenlith/MainWindow/MainWindowView.qml"));
}

QStringList MainWindowModel::sections()
{
    return DashboardModel::sectionNames();
}

void MainWindowModel::selectSection(const QString &section)
{
    select(section, true);
}

void MainWindowModel::viewPlans()
{
    select(QStringLiteral("subscription"), false);
}

void MainWindowModel::select(const QString &section, bool animated)
{
    if (section == m_selection || !sections().contains(section))
        return;
    // First, so that the views know how to show the change they are about to hear of.
    if (animated != m_selectionAnimated) {
        m_selectionAnimated = animated;
        Q_EMIT selectionAnimatedChanged();
    }
    m_selection = section;
    // Before the view hears of it, so that the page it loads is already rebuilt.
    updatePagesShown();
    Q_EMIT selectionChanged();
}

void MainWindowModel::updatePagesShown()
{
    // Only the selected page is in view, and only on the dashboard of a shown window: no other
    // page's figure runs.
    const bool dashboardShown = m_shown && m_screen == Screen::dashboard;
    m_overviewPage->setShown(dashboardShown && m_selection == u"overview");
    m_statisticsPage->setShown(dashboardShown && m_selection == u"statistics");
}

QVariant MainWindowModel::planUpdateErrorValue() const
{
    return m_planUpdateError ? QVariant(*m_planUpdateError) : QVariant();
}

void MainWindowModel::setPlanUpdateError(std::optional<QString> error)
{
    changeProperty(this, m_planUpdateError, std::move(error), &MainWindowModel::planUpdateErrorChanged);
}
