#pragma once

#include "BackendDouble.h"
#include "FakeUrlOpener.h"
#include "MemoryKeychain.h"
#include "ModelFixture.h"
#include "account/ProfileAvatarStore.h"
#include "account/SupabaseAuthManager.h"
#include "engine/InterfaceLanguage.h"
#include "mainwindow/MainWindowModel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

/**
 * @brief The main window as its view tests build it: the engine model on its doubles, the real
 * account manager on the local backend double with its session in memory, the root over both
 * (keeping the profile's picture in a folder of its own) and the view on a window of its own.
 *
 * Owns all of these but the backend double, which a test starts once and shares between rigs.
 * Each part is made by its own step, so that a test can set the settings, the clock or the
 * keychain before the part that reads them: the model by `engine.make()`, then `makeAccount`,
 * `makeRoot`, and `makeWindow` or `open`. They go in the reverse order (window, QML engine, root,
 * account, model). GUI thread only.
 */
struct MainWindowRig {
    BackendDouble &backend;
    ModelFixture engine;
    MemoryKeychain keychain;
    FakeUrlOpener opener;
    QTemporaryDir avatarDir;
    /** What the picture chooser answers: the chosen file's path, or empty for a cancel (the default). */
    std::function<QString()> pickPicture = [] { return QString(); };
    /** How often the profile's picture store called for the desktop's beep. */
    int beeps = 0;
    ProfileAvatarStore avatars {avatarDir.filePath(QStringLiteral("profile-avatar.png")),
        [this] { return pickPicture(); }, [this] { ++beeps; }};
    std::unique_ptr<SupabaseAuthManager> auth;
    /** The interface language of the root, following the model; made with the root. */
    std::unique_ptr<InterfaceLanguage> language;
    std::unique_ptr<MainWindowModel> root;
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<QQuickWindow> window;

    explicit MainWindowRig(BackendDouble &backendDouble);

    /** Puts @p email's sign-in in the keychain, as an earlier run left it; false when there is none. */
    [[nodiscard]] bool storeSignIn(const QString &email);
    /** A new account manager on the backend double and the keychain; it restores what that holds. */
    SupabaseAuthManager &makeAccount();
    /** The root over the model and the account, its usage upload the model's own. */
    MainWindowModel &makeRoot();
    /** The same with @p sync in place of the upload. */
    MainWindowModel &makeRoot(MainWindowModel::Sync sync);
    /** A new QML engine and an empty window of @p size, in place of any earlier ones. */
    QQuickWindow &makeWindow(QSize size);
    /**
     * The root's view filling a new window of @p size and following its size, shown and exposed;
     * false, with the reason in the log, when it could not be made or shown.
     */
    [[nodiscard]] bool open(QSize size);

    /** The first item of the window named @p objectName, through the visual tree; none when there is none. */
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    /** Waits for the next frame: layouts settle then, so a click aims only at where a target then stands. */
    void settle();
};
