#pragma once

// A signed-in main window root for the dashboard's plan, payments and profile pages: the engine
// model on its doubles, the real account manager on the local backend double with its session in
// memory, and the root over both, keeping the profile's picture in a folder of its own.

#include "BackendDouble.h"
#include "FakeUrlOpener.h"
#include "MemoryKeychain.h"
#include "ModelFixture.h"
#include "StoredSignIn.h"
#include "account/ProfileAvatarStore.h"
#include "account/SupabaseAuthManager.h"
#include "mainwindow/MainWindowModel.h"

#include "platform/core/SystemClock.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

struct PlansFixture {
    BackendDouble &backend;
    ModelFixture engine;
    MemoryKeychain keychain;
    FakeUrlOpener opener;
    QTemporaryDir avatarDir;
    /** What the picture chooser answers: the chosen file's path, or empty for a cancel. */
    std::function<QString()> pickPicture = [] { return QString(); };
    int beeps = 0;
    ProfileAvatarStore avatars {avatarDir.filePath(QStringLiteral("profile-avatar.png")),
        [this] { return pickPicture(); }, [this] { ++beeps; }};
    std::unique_ptr<SupabaseAuthManager> auth;
    std::unique_ptr<MainWindowModel> root;

    explicit PlansFixture(BackendDouble &backendDouble)
        : backend(backendDouble)
    {
        // No address opens here: the desktop refuses every one.
        opener.succeeds = false;
        engine.make();
    }

    ~PlansFixture()
    {
        root.reset();
        auth.reset();
    }

    /** The account a test signs in with, made on first use with @p metadata (no plan when empty). */
    static QString addUser(BackendDouble &backend, const QString &email, const QJsonObject &metadata = {})
    {
        if (const auto id = backend.userIDForEmail(email))
            return *id;
        return backend.addUser(email, QStringLiteral("secret words"), true, metadata);
    }

    /** The root with @p email signed in (restored from the stored session), or signed out when empty. */
    bool start(const QString &email)
    {
        if (!email.isEmpty()) {
            keychain.data = storedSignIn(backend, email);
            if (!keychain.data)
                return false;
        }
        auth = std::make_unique<SupabaseAuthManager>(nullptr, &keychain, &SystemClock::shared(),
            SupabaseAuthManager::Settings {backend.baseURL(), backend.publishableKey()});
        root = std::make_unique<MainWindowModel>(
            *engine.model, *auth, engine.clock, engine.scheduler, opener, avatars, [] {});
        if (!QTest::qWaitFor([this] { return !auth->isCheckingSession(); }, 10000))
            return false;
        return email.isEmpty() != auth->isAuthenticated();
    }

    void setRussian(bool russian) { engine.model->setUiLanguage(russian ? UILanguage::ru : UILanguage::en); }
};
