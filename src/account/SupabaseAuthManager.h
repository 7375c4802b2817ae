#pragma once

#include "account/AuthTokenSession.h"
#include "account/SupabaseAuthError.h"
#include "account/SupabaseAuthRecords.h"
#include "account/SupabaseHttpExchange.h"
#include "account/SupabaseUser.h"
#include "platform/records/TranslationMode.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

class Clock;
class QNetworkAccessManager;
class SessionKeychain;

/**
 * @brief The process's account client: sign-in, sign-up, e-mail code, sign-out, the restore of the
 * stored sign-in at start, and the three calls made with the user's tokens (realtime client
 * secret, usage upload, plan change).
 *
 * Thread affinity: the GUI thread only. Every operation is a QCoro task that starts at once on the
 * calling (GUI) thread and suspends only while a request is in flight; published properties change
 * only on the GUI thread.
 *
 * How results and failures reach the caller: `co_await` the task. A failure is thrown out of the
 * `co_await` as `SupabaseAuthError` (backend and transport failures; `description()` is the text
 * to show) or as `AuthKeychain::KeychainError` (the keychain item could not be written). Nothing is
 * thrown by `signOut()`. A task whose result the caller no longer wants (for example a secret
 * request the engine has replaced) may simply be dropped or its result ignored: the operation runs
 * to its end on its own, stores what it obtained (refreshed tokens) and touches nothing of the
 * caller. Callers that co_await must guard their own state after resuming (a generation counter
 * or a QPointer), since the result can arrive after they moved on.
 *
 * Tokens, refresh tokens and client secrets never appear in a log line or an error text; the
 * account client writes no log at all, and the tokens go nowhere but the keychain item.
 *
 * Ownership: the manager owns its HTTP exchange (`SupabaseHttpExchange`: addresses, headers, size
 * cap, error decoding) and its token session (`AuthTokenSession`: the held session, its keychain
 * item and the shared refresh); it holds the flows over them and what it publishes. The network
 * manager it is given is not owned; one it makes itself is its child.
 *
 * Concurrency: operations may overlap. Callers that need a token refresh at the same time share
 * one refresh request; a refresh that completes after a sign-out (or after another sign-in) never
 * stores its session.
 */
class SupabaseAuthManager : public QObject
{
    Q_OBJECT
    /** @brief The published user: a SupabaseUser gadget, or an invalid QVariant when signed out. */
    Q_PROPERTY(QVariant user READ userVariant NOTIFY userChanged)
    Q_PROPERTY(bool isCheckingSession READ isCheckingSession NOTIFY isCheckingSessionChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)

public:
    /** @brief Where the backend is and how it is opened (see `SupabaseHttpExchange::Settings`). */
    using Settings = SupabaseHttpExchange::Settings;

    /**
     * @brief A manager talking to @p network (a child manager of its own when null), storing in
     * @p keychain, reading the time from @p clock. Neither @p keychain nor @p clock is owned; both
     * must outlive the manager. The start-up restore begins as soon as the event loop runs.
     */
    SupabaseAuthManager(QNetworkAccessManager *network, SessionKeychain *keychain, const Clock *clock,
        Settings settings, QObject *parent = nullptr);
    ~SupabaseAuthManager() override;

    /**
     * @brief The process's instance: the one installed by the program's composition, else one made
     * on first use from `Config::shared()`, the Secret Service keychain and the system clock (the
     * test tools). Call on the GUI thread after QCoreApplication exists.
     */
    static SupabaseAuthManager &shared();
    /** @brief Installs the process's instance (not owned; none uninstalls it). GUI thread. */
    static void setShared(SupabaseAuthManager *manager);

    [[nodiscard]] const std::optional<SupabaseUser> &user() const { return m_user; }
    [[nodiscard]] QVariant userVariant() const;
    /** @brief True from creation until the start-up restore has ended; never true again. */
    [[nodiscard]] bool isCheckingSession() const { return m_isCheckingSession; }
    /** @brief Whether the start-up restore found a stored session that the backend refused, and so
     * ended signed out; known once `isCheckingSession` is false. */
    [[nodiscard]] bool restoreEndedSession() const { return m_restoreEndedSession; }
    /** @brief True while a sign-in, sign-up, code check, code resend, sign-out or plan change runs. */
    [[nodiscard]] bool isWorking() const { return m_isWorking; }
    /** @brief A published user and a stored session. */
    [[nodiscard]] bool isAuthenticated() const { return m_user.has_value() && m_tokens.current().has_value(); }
    [[nodiscard]] const Settings &settings() const { return m_exchange.settings(); }

    /** @brief Signs in with e-mail (trimmed, lower-cased) and password (as typed). */
    QCoro::Task<void> signIn(QString email, QString password);
    /** @brief Creates the account; signed in at once, or the e-mail code is needed. */
    QCoro::Task<SignUpOutcome> signUp(QString email, QString password);
    /** @brief Confirms the e-mail with the six-digit code and signs in. */
    QCoro::Task<void> verifySignupOTP(QString email, QString code);
    /** @brief Asks the backend to send the sign-up code again. */
    QCoro::Task<void> resendSignupOTP(QString email);
    /** @brief Ends the sign-in here; never fails. A running translation is not stopped. */
    QCoro::Task<void> signOut();

    /**
     * @brief A realtime client secret for one connection (non-empty text).
     *
     * Without a sign-in it throws at once `server("Sign in to start translation",
     * "not_authenticated", 401)` and sends nothing. Refreshes tokens that expire within 60 s
     * first, and after a 401 answer refreshes once and asks once more; refreshed sessions are
     * stored at once.
     */
    QCoro::Task<QString> realtimeClientSecret(TranslationMode mode, QString targetLanguage, QString voice);
    /**
     * @brief Sends @p records (in their order) to the usage table, which keeps each once by id.
     * Returns at once, sending nothing, for an empty list or without a sign-in. Same token rule
     * as the secret.
     */
    QCoro::Task<void> uploadTranslationSessions(QList<TranslationSessionRecord> records);
    /**
     * @brief Writes the plan id into the user's metadata and publishes the updated user.
     * Without a sign-in throws `invalidResponse`. A session refreshed on the way is stored only
     * together with the updated user, and dropped when the write fails.
     */
    QCoro::Task<void> updatePlan(QString planID);

    /** @brief Trimmed of white space and line breaks at both ends, then lower case. */
    [[nodiscard]] static QString normalizedEmail(const QString &email);
    /** @brief The number characters of @p code in order (any script), at most 6. */
    [[nodiscard]] static QString normalizedOTP(const QString &code);

Q_SIGNALS:
    void userChanged();
    void isCheckingSessionChanged();
    void isWorkingChanged();
    void isAuthenticatedChanged();

private:
    class WorkingScope;

    QCoro::Task<void> signInWith(QString path, QJsonObject body);
    QCoro::Task<SupabaseUser> fetchUser(QString accessToken);
    QCoro::Task<void> restoreSession();

    // The authorised-call rule of the secret and the upload; none when nobody is signed in or the
    // account changed while a refresh ran.
    struct AuthorisedCall {
        TranslationMode mode = TranslationMode::sync;
        QString targetLanguage;
        QString voice;
        /** @brief Set for the usage upload; the secret request otherwise. */
        std::optional<QList<TranslationSessionRecord>> records;
    };
    QCoro::Task<std::optional<QString>> authorisedCall(AuthorisedCall call);
    QCoro::Task<QString> callWith(AuthorisedCall call, StoredAuthSession session);
    QCoro::Task<StoredAuthSession> refreshAndStore(StoredAuthSession working, quint64 epoch, bool *accountChanged);
    QCoro::Task<QString> requestRealtimeClientSecret(
        TranslationMode mode, QString targetLanguage, QString voice, StoredAuthSession session);
    QCoro::Task<QString> insertTranslationSessions(QList<TranslationSessionRecord> records, StoredAuthSession session);
    QCoro::Task<SupabaseUser> updateUserPlan(QString planID, QString accessToken);

    // A new sign-in's session: stored over whatever came before, which no earlier refresh may replace.
    void adoptSignIn(const SupabaseAuthEnvelope &envelope);
    void storeSession(const StoredAuthSession &session);
    void clearSession();
    void setUser(std::optional<SupabaseUser> user);
    void setWorking(bool working);
    void emitAuthenticatedIfChanged(bool before);

    SupabaseHttpExchange m_exchange;
    AuthTokenSession m_tokens;

    std::optional<SupabaseUser> m_user;
    bool m_isCheckingSession = true;
    bool m_restoreEndedSession = false;
    bool m_isWorking = false;
};
