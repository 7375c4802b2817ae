#pragma once

#include "BackendDouble.h"
#include "FakeUrlOpener.h"
#include "ManualClock.h"
#include "ManualMainScheduler.h"
#include "MemoryKeychain.h"
#include "ModelFixture.h"
#include "account/SupabaseAuthManager.h"
#include "engine/InterfaceLanguage.h"
#include "mainwindow/auth/AuthViewModel.h"

#include <QString>

#include <memory>

/**
 * @brief The sign-in screen's model as its tests build it: the engine model on its doubles and the
 * interface language following it, a manual clock and main queue, the real account manager on the
 * local backend double (one known user, the session item in memory) and a recording URL opener.
 *
 * `start` makes everything but the screen's model (`makeModel`), `stop` drops it all, the model
 * first. GUI thread only.
 */
class AuthViewModelRig
{
protected:
    static inline const QString knownEmail = QStringLiteral("known@example.org");
    static inline const QString knownPassword = QStringLiteral("right password");

    void start();
    void stop();
    /** A new account manager on @p baseURL, its start-up restore ended; the screen's model goes first. */
    void makeAuth(const QString &baseURL);
    AuthViewModel &makeModel();
    /** Lets the operation in flight end and its result reach the model. */
    void settle();
    /** A sign-up in English that the backend answers with "check your e-mail"; false when it was not. */
    [[nodiscard]] bool enterCodeStep(const QString &address);
    [[nodiscard]] int requestCount(const QString &path) const { return int(m_backend->requests(path).size()); }

    std::unique_ptr<ModelFixture> m_fixture;
    std::unique_ptr<InterfaceLanguage> m_language;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ManualMainScheduler> m_scheduler;
    std::unique_ptr<BackendDouble> m_backend;
    MemoryKeychain m_keychain;
    std::unique_ptr<SupabaseAuthManager> m_auth;
    FakeUrlOpener m_opener;
    std::unique_ptr<AuthViewModel> m_model;
};
