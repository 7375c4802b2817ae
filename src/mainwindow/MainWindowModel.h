#pragma once

#include "engine/EngineStatus.h"
#include "shell/AccountSyncTrigger.h"

#include <QObject>
#include <QString>

#include <memory>

class AppState;
class AuthViewModel;
class Clock;
class MainScheduler;
class SupabaseAuthManager;
class UrlOpener;

/**
 * @brief The main window's root: which of its three screens it shows (the loading view while the
 * stored sign-in is restored, the sign-in screen while nobody is signed in, the dashboard while a
 * user is), the sign-in screen's state while it is shown, and the usage upload when a signed-in
 * user appears.
 *
 * Lives as long as the main window. Each showing of the sign-in screen gets a new `AuthViewModel`,
 * owned here and dropped when another screen replaces it, so its fields start afresh. GUI thread
 * only; the model, the account manager, the clock, the scheduler and the opener are not owned and
 * outlive the root.
 */
class MainWindowModel : public QObject
{
    Q_OBJECT
    /** @brief "loading", "signIn" or "dashboard". */
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    /** @brief The sign-in screen's state while it is shown; null otherwise. */
    Q_PROPERTY(AuthViewModel *authView READ authView NOTIFY screenChanged)
    Q_PROPERTY(bool isRussian READ isRussian NOTIFY isRussianChanged)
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

    /** @brief The root on the program's model: its upload is `AppState::syncUsageWithAccount`. */
    MainWindowModel(AppState &state, SupabaseAuthManager &auth, const Clock &clock, MainScheduler &scheduler,
        UrlOpener &opener, QObject *parent = nullptr);
    /** @brief The same with another upload (tests count the calls). */
    MainWindowModel(AppState &state, SupabaseAuthManager &auth, const Clock &clock, MainScheduler &scheduler,
        UrlOpener &opener, Sync sync, QObject *parent = nullptr);
    ~MainWindowModel() override;

    [[nodiscard]] Screen currentScreen() const;
    [[nodiscard]] QString screen() const;
    [[nodiscard]] AuthViewModel *authView() const { return m_authView.get(); }
    [[nodiscard]] bool isRussian() const;
    [[nodiscard]] static EngineStatus loadingStatus() { return EngineStatus::connecting; }
    [[nodiscard]] bool isShown() const { return m_shown; }
    void setShown(bool shown);

Q_SIGNALS:
    void screenChanged();
    void isRussianChanged();
    void shownChanged();

private:
    void updateScreen();

    AppState &m_state;
    SupabaseAuthManager &m_auth;
    const Clock &m_clock;
    MainScheduler &m_scheduler;
    UrlOpener &m_opener;
    AccountSyncTrigger m_syncTrigger;
    Screen m_screen = Screen::loading;
    std::unique_ptr<AuthViewModel> m_authView;
    bool m_shown = false;
};
