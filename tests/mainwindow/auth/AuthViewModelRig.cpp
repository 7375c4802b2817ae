/*
 * Builds and tears down the surroundings the sign-in tests run in. What is made later may refer to
 * what was made earlier, so `start` goes from the engine fixture up to the account manager and
 * `stop` goes back down. `enterCodeStep` then drives the screen's model through a sign-up and uses
 * `settle` to wait for the answer.
 */
#include "AuthViewModelRig.h"

#include <QCoreApplication>
#include <QTest>

void AuthViewModelRig::start()
{
    m_fixture = std::make_unique<ModelFixture>();
    m_fixture->make();
    m_language = InterfaceLanguage::following(*m_fixture->model);
    m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
    m_scheduler = std::make_unique<ManualMainScheduler>(*m_clock);
    m_backend = std::make_unique<BackendDouble>();
    m_backend->setClock(m_clock.get());
    QVERIFY(m_backend->start());
    m_backend->addUser(knownEmail, knownPassword);
    m_keychain.data.reset();
    m_opener.opened.clear();
    makeAuth(m_backend->baseURL());
}

void AuthViewModelRig::stop()
{
    m_model.reset();
    m_auth.reset();
    m_backend.reset();
    m_scheduler.reset();
    m_clock.reset();
    m_language.reset();
    m_fixture.reset();
}

void AuthViewModelRig::makeAuth(const QString &baseURL)
{
    // The screen's model was given a reference to the old manager, so it must go before that
    // manager is replaced.
    m_model.reset();
    m_auth = std::make_unique<SupabaseAuthManager>(
        nullptr, &m_keychain, m_clock.get(), SupabaseAuthManager::Settings {baseURL, m_backend->publishableKey()});
    QVERIFY(QTest::qWaitFor([this] { return !m_auth->isCheckingSession(); }, 5000));
}

AuthViewModel &AuthViewModelRig::makeModel()
{
    m_model = std::make_unique<AuthViewModel>(*m_language, *m_auth, *m_clock, *m_scheduler, m_opener);
    return *m_model;
}

void AuthViewModelRig::settle()
{
    QVERIFY(QTest::qWaitFor([this] { return !m_auth->isWorking(); }, 10000));
    QCoreApplication::processEvents();
}

bool AuthViewModelRig::enterCodeStep(const QString &address)
{
    AuthViewModel &model = m_model ? *m_model : makeModel();
    model.chooseLanguage(QStringLiteral("en"));
    // `switchMode` and `toggleConsent` flip what they find, hence the checks; the switch also
    // clears password and consent, so it comes first.
    if (!model.isSignup())
        model.switchMode();
    model.setEmail(address);
    model.setPassword(QStringLiteral("long enough"));
    if (!model.acceptedTerms())
        model.toggleConsent();
    model.submit();
    settle();
    return model.isConfirming();
}
