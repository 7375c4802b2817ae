#include "mainwindow/MainWindowModel.h"

#include "account/SupabaseAuthManager.h"
#include "engine/AppState.h"
#include "mainwindow/auth/AuthViewModel.h"
#include "mainwindow/dashboard/DashboardModel.h"
#include "mainwindow/pages/PaymentsPageModel.h"

#include <QQmlEngine>

MainWindowModel::MainWindowModel(AppState &state, SupabaseAuthManager &auth, const Clock &clock,
    MainScheduler &scheduler, UrlOpener &opener, QObject *parent)
    : MainWindowModel(
        state, auth, clock, scheduler, opener, [&state] { state.syncUsageWithAccount(); }, parent)
{ }

MainWindowModel::MainWindowModel(AppState &state, SupabaseAuthManager &auth, const Clock &clock,
    MainScheduler &scheduler, UrlOpener &opener, Sync sync, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_auth(auth)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_opener(opener)
    , m_syncTrigger(auth, std::move(sync))
    , m_paymentsPage(std::make_unique<PaymentsPageModel>(*this))
{
    connect(&m_auth, &SupabaseAuthManager::isCheckingSessionChanged, this, &MainWindowModel::updateScreen);
    connect(&m_auth, &SupabaseAuthManager::isAuthenticatedChanged, this, &MainWindowModel::updateScreen);
    connect(&m_state, &AppState::uiLanguageChanged, this, &MainWindowModel::isRussianChanged);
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
    return m_state.uiLanguage() == UILanguage::ru;
}

void MainWindowModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (m_authView)
        m_authView->setShown(shown);
    Q_EMIT shownChanged();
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
        m_authView = std::make_unique<AuthViewModel>(m_state, m_auth, m_clock, m_scheduler, m_opener);
        // Handed to the view through a property; the root, not the view's engine, owns it.
        QQmlEngine::setObjectOwnership(m_authView.get(), QQmlEngine::CppOwnership);
        m_authView->setShown(m_shown);
    }
    Q_EMIT screenChanged();
    if (previous)
        previous.release()->deleteLater();
}

void MainWindowModel::setUpdates(UpdateManager *updates)
{
    if (updates == m_updates)
        return;
    m_updates = updates;
    Q_EMIT updatesChanged();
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
    Q_EMIT selectionChanged();
}

QVariant MainWindowModel::planUpdateErrorValue() const
{
    return m_planUpdateError ? QVariant(*m_planUpdateError) : QVariant();
}

void MainWindowModel::setPlanUpdateError(std::optional<QString> error)
{
    if (error == m_planUpdateError)
        return;
    m_planUpdateError = std::move(error);
    Q_EMIT planUpdateErrorChanged();
}
