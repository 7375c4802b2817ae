/*
 * Builds the main window step by step, each step replacing what an earlier call made. Later steps
 * dereference the results of earlier ones: makeRoot needs the engine's model and the account, and
 * item and settle need a window.
 */
#include "MainWindowRig.h"

#include "StoredSignIn.h"
#include "theme/QuickItems.h"

#include "platform/core/SystemClock.h"

#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

MainWindowRig::MainWindowRig(BackendDouble &backendDouble)
    : backend(backendDouble)
{ }

bool MainWindowRig::storeSignIn(const QString &email)
{
    keychain.data = storedSignIn(backend, email);
    return keychain.data.has_value();
}

SupabaseAuthManager &MainWindowRig::makeAccount()
{
    auth = std::make_unique<SupabaseAuthManager>(nullptr, &keychain, &SystemClock::shared(),
        SupabaseAuthManager::Settings {backend.baseURL(), backend.publishableKey()});
    return *auth;
}

MainWindowModel &MainWindowRig::makeRoot()
{
    // The callback holds a raw pointer to the present model, so the model must be made first and
    // outlive the callback's use.
    return makeRoot([model = engine.model.get()] { model->syncUsageWithAccount(); });
}

MainWindowModel &MainWindowRig::makeRoot(MainWindowModel::Sync sync)
{
    // The earlier root goes before the language it speaks.
    auto next = InterfaceLanguage::following(*engine.model);
    root = std::make_unique<MainWindowModel>(
        *engine.model, *next, *auth, engine.clock, engine.scheduler, opener, avatars, std::move(sync));
    // Moving the pointer leaves the language object at the same address, so the reference given to
    // the new root stays valid.
    language = std::move(next);
    return *root;
}

QQuickWindow &MainWindowRig::makeWindow(QSize size)
{
    // The old window owns its view, which must be gone before the QML engine that made it is
    // replaced.
    window.reset();
    qml = std::make_unique<QQmlEngine>();
    window = std::make_unique<QQuickWindow>();
    window->resize(size);
    return *window;
}

bool MainWindowRig::open(QSize size)
{
    makeWindow(size);
    QQmlComponent component(qml.get(), MainWindowModel::viewUrl());
    auto *view = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(root.get())}}));
    if (!view) {
        qWarning() << component.errorString();
        return false;
    }
    view->setParentItem(window->contentItem());
    // The visual parent above only places the view in the scene; this one makes the window delete
    // it.
    view->setParent(window.get());
    const auto fill = [this, view] { view->setSize(window->size()); };
    fill();
    QObject::connect(window.get(), &QQuickWindow::widthChanged, view, fill);
    QObject::connect(window.get(), &QQuickWindow::heightChanged, view, fill);
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

QQuickItem *MainWindowRig::item(const QString &objectName) const
{
    return QuickItems::find(*window, objectName);
}

void MainWindowRig::settle()
{
    // The spy listens before the update is requested, so the frame cannot slip past; without the
    // request an idle window might draw none.
    QSignalSpy drawn(window.get(), &QQuickWindow::frameSwapped);
    window->update();
    QVERIFY(drawn.wait(2000));
}
