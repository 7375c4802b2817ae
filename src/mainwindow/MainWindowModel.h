#pragma once

#include "account/AccountSyncTrigger.h"
#include "account/SupabaseAuthManager.h"
#include "engine/AppState.h"
#include "engine/EngineStatus.h"
#include "shell/update/UpdateManager.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>
#include <optional>

class AuthViewModel;
class Clock;
class DashboardModel;
class InterfaceLanguage;
class MainScheduler;
class OverviewModel;
class PaymentsPageModel;
class ProfileAvatarStore;
class ProfilePageModel;
class StatisticsModel;
class SubscriptionPageModel;
class UpdateBannerModel;
class UrlOpener;

/**
 * @brief The main window's root: which of its three screens it shows (the loading view while the
 * stored sign-in is restored, the sign-in screen while nobody is signed in, the dashboard while a
 * user is), the sign-in screen's state while it is shown, and the usage upload when a signed-in
 * user appears.
 *
 * Lives as long as the main window. Each showing of the sign-in screen gets a new `AuthViewModel`,
 * owned here and dropped when another screen replaces it, so its fields start afresh. The models of
 * the update banner, the dashboard's frame and each of its pages are made with the root, owned here
 * and handed to their views, which declare none of their own; the overview and statistics pages are
 * told when they are in view (the dashboard shown on a shown window with their page selected).
 * GUI thread only; the model, the account manager, the clock, the scheduler, the opener and the
 * picture store and the interface language are not owned and outlive the root.
 */
class MainWindowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    /** @brief "loading", "signIn" or "dashboard". */
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    /** @brief The sign-in screen's state while it is shown; null otherwise. */
    Q_PROPERTY(AuthViewModel *authView READ authView NOTIFY screenChanged)
    Q_MOC_INCLUDE("mainwindow/auth/AuthViewModel.h")
    Q_PROPERTY(bool isRussian READ isRussian NOTIFY isRussianChanged)
    /** @brief The engine model (the sidebar's status reads it) and the account manager. */
    Q_PROPERTY(AppState *state READ state CONSTANT)
    Q_PROPERTY(SupabaseAuthManager *auth READ auth CONSTANT)
    /** @brief The update banner's model. */
    Q_PROPERTY(UpdateBannerModel *updateBanner READ updateBanner CONSTANT)
    Q_MOC_INCLUDE("mainwindow/dashboard/UpdateBannerModel.h")
    /** @brief The dashboard's frame: the sidebar's texts and its language switch. */
    Q_PROPERTY(DashboardModel *dashboard READ dashboard CONSTANT)
    Q_MOC_INCLUDE("mainwindow/dashboard/DashboardModel.h")
    /** @brief The models of the dashboard's pages, one each for as long as the root lives. */
    Q_PROPERTY(OverviewModel *overviewPage READ overviewPage CONSTANT)
    Q_MOC_INCLUDE("mainwindow/pages/OverviewModel.h")
    Q_PROPERTY(ProfilePageModel *profilePage READ profilePage CONSTANT)
    Q_MOC_INCLUDE("mainwindow/pages/ProfilePageModel.h")
    Q_PROPERTY(StatisticsModel *statisticsPage READ statisticsPage CONSTANT)
    Q_MOC_INCLUDE("mainwindow/pages/StatisticsModel.h")
    Q_PROPERTY(SubscriptionPageModel *subscriptionPage READ subscriptionPage CONSTANT)
    Q_MOC_INCLUDE("mainwindow/pages/SubscriptionPageModel.h")
    Q_PROPERTY(PaymentsPageModel *paymentsPage READ paymentsPage CONSTANT)
    Q_MOC_INCLUDE("mainwindow/pages/PaymentsPageModel.h")
    /** @brief The update manager the banner follows; null until the program installs it. */
    Q_PROPERTY(UpdateManager *updates READ updates WRITE setUpdates NOTIFY updatesChanged)
    /**
     * @brief The dashboard page shown: "overview", "profile", "statistics", "subscription" or
     * "payments". Kept across sign-out, so the next sign-in opens the page last shown.
     */
    Q_PROPERTY(QString selection READ selection NOTIFY selectionChanged)
    /**
     * @brief Whether the last change of `selection` runs inside the sidebar button's 0.18 s ease-out
     * animation (true) or happens at once (false: VIEW PLANS). Announced before `selection` changes.
     */
    Q_PROPERTY(bool selectionAnimated READ selectionAnimated NOTIFY selectionAnimatedChanged)
    /**
     * @brief The last failed plan change's text, null when there is none (a failure's text may be
     * empty). Kept across sign-out.
     */
    Q_PROPERTY(QVariant planUpdateError READ planUpdateErrorValue NOTIFY planUpdateErrorChanged)
    Q_PROPERTY(bool hasPlanUpdateError READ hasPlanUpdateError NOTIFY planUpdateErrorChanged)
    /** @brief The loading view's mark animates as for a connecting session. */
    Q_PROPERTY(EngineStatus loadingStatus READ loadingStatus CONSTANT)
    /**
     * @brief Whether the window is shown and not minimised; the view keeps it current. The first
     * showing counts as the root's appearance: signed in, it uploads the session history once.
     */
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)

public:
    enum class Screen {
        loading,
        signIn,
        dashboard,
    };

    /** @brief Starts the upload of the local session history. */
    using Sync = AccountSyncTrigger::Sync;

    /**
     * @brief The root on the program's model: its upload is `AppState::syncUsageWithAccount`. Every
     * model of the window speaks @p language; the pages' figures run on @p clock and @p scheduler;
     * the profile's picture is kept in @p avatars.
     */
    MainWindowModel(AppState &state, InterfaceLanguage &language, SupabaseAuthManager &auth, const Clock &clock,
        MainScheduler &scheduler, UrlOpener &opener, ProfileAvatarStore &avatars, QObject *parent = nullptr);
    /** @brief The same with another upload (tests count the calls). */
    MainWindowModel(AppState &state, InterfaceLanguage &language, SupabaseAuthManager &auth, const Clock &clock,
        MainScheduler &scheduler, UrlOpener &opener, ProfileAvatarStore &avatars, Sync sync, QObject *parent = nullptr);
    ~MainWindowModel() override;

    [[nodiscard]] Screen currentScreen() const;
    [[nodiscard]] QString screen() const;
    [[nodiscard]] AuthViewModel *authView() const { return m_authView.get(); }
    [[nodiscard]] bool isRussian() const;
    /** @brief The interface language every model of the window speaks. */
    [[nodiscard]] InterfaceLanguage &language() const { return m_language; }
    [[nodiscard]] static EngineStatus loadingStatus() { return EngineStatus::connecting; }
    [[nodiscard]] AppState *state() const { return &m_state; }
    [[nodiscard]] SupabaseAuthManager *auth() const { return &m_auth; }
    [[nodiscard]] UpdateBannerModel *updateBanner() const { return m_updateBanner.get(); }
    [[nodiscard]] DashboardModel *dashboard() const { return m_dashboard.get(); }
    [[nodiscard]] OverviewModel *overviewPage() const { return m_overviewPage.get(); }
    [[nodiscard]] ProfilePageModel *profilePage() const { return m_profilePage.get(); }
    [[nodiscard]] StatisticsModel *statisticsPage() const { return m_statisticsPage.get(); }
    [[nodiscard]] SubscriptionPageModel *subscriptionPage() const { return m_subscriptionPage.get(); }
    [[nodiscard]] PaymentsPageModel *paymentsPage() const { return m_paymentsPage.get(); }
    [[nodiscard]] UpdateManager *updates() const { return m_updates; }
    /** @brief Installs the update manager (not owned; it outlives the root). */
    void setUpdates(UpdateManager *updates);
    [[nodiscard]] QString selection() const { return m_selection; }
    [[nodiscard]] bool selectionAnimated() const { return m_selectionAnimated; }
    /**
     * @brief A sidebar button: shows the page named @p section inside the sidebar's animation; any
     * other text, or the page shown, changes nothing.
     */
    Q_INVOKABLE void selectSection(const QString &section);
    /** @brief VIEW PLANS: shows the subscription page at once, without the sidebar's animation. */
    Q_INVOKABLE void viewPlans();
    [[nodiscard]] std::optional<QString> planUpdateError() const { return m_planUpdateError; }
    [[nodiscard]] QVariant planUpdateErrorValue() const;
    [[nodiscard]] bool hasPlanUpdateError() const { return m_planUpdateError.has_value(); }
    /** @brief Records the last failed plan change's text, or clears it with nullopt. */
    void setPlanUpdateError(std::optional<QString> error);
    /** @brief The dashboard's pages, in the sidebar's order, as their raw names. */
    [[nodiscard]] static QStringList sections();
    /** @brief The root view of the main window's content; it takes this model as `model`. */
    [[nodiscard]] static QUrl viewUrl();
    [[nodiscard]] bool isShown() const { return m_shown; }
    void setShown(bool shown);

Q_SIGNALS:
    void screenChanged();
    void isRussianChanged();
    void shownChanged();
    void updatesChanged();
    void selectionAnimatedChanged();
    void selectionChanged();
    void planUpdateErrorChanged();

private:
    void updateScreen();
    void select(const QString &section, bool animated);
    void updatePagesShown();

    AppState &m_state;
    InterfaceLanguage &m_language;
    SupabaseAuthManager &m_auth;
    const Clock &m_clock;
    MainScheduler &m_scheduler;
    UrlOpener &m_opener;
    AccountSyncTrigger m_syncTrigger;
    Screen m_screen = Screen::loading;
    std::unique_ptr<AuthViewModel> m_authView;
    bool m_shown = false;
    UpdateManager *m_updates = nullptr;
    QString m_selection = QStringLiteral("overview");
    bool m_selectionAnimated = true;
    std::optional<QString> m_planUpdateError;
    // Last, as they read the root when they are made.
    std::unique_ptr<UpdateBannerModel> m_updateBanner;
    std::unique_ptr<DashboardModel> m_dashboard;
    std::unique_ptr<OverviewModel> m_overviewPage;
    std::unique_ptr<ProfilePageModel> m_profilePage;
    std::unique_ptr<StatisticsModel> m_statisticsPage;
    std::unique_ptr<SubscriptionPageModel> m_subscriptionPage;
    std::unique_ptr<PaymentsPageModel> m_paymentsPage;
};
