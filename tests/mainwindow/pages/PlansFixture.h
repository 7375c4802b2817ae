#pragma once

// A signed-in main window root for the dashboard's plan, payments and profile pages: the main
// window's rig with the engine model made, the session restored from the keychain and the root's
// usage upload left out.

#include "mainwindow/MainWindowRig.h"

#include <QJsonObject>
#include <QTest>

struct PlansFixture : MainWindowRig {
    explicit PlansFixture(BackendDouble &backendDouble)
        : MainWindowRig(backendDouble)
    {
        // No address opens here: the desktop refuses every one.
        opener.succeeds = false;
        engine.make();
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
        if (!email.isEmpty() && !storeSignIn(email))
            return false;
        makeAccount();
        makeRoot([] {});
        if (!QTest::qWaitFor([this] { return !auth->isCheckingSession(); }, 10000))
            return false;
        return email.isEmpty() != auth->isAuthenticated();
    }

    void setRussian(bool russian) { engine.model->setUiLanguage(russian ? UILanguage::ru : UILanguage::en); }
};
