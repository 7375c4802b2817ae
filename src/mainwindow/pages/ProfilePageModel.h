#pragma once

#include "mainwindow/MainWindowModel.h"
#include "platform/desktop/DeviceFacts.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>
#include <optional>

class ProfileAvatarStore;
class QSettings;
class SupabaseAuthManager;

/**
 * @brief The profile page's texts and rules: who is signed in (display name, e-mail, the local
 * picture), the display name kept in the settings under "dashboardProfileName", the facts of this
 * computer, and the sign-out.
 *
 * QML type `ProfilePageModel`, made and owned by the main window's root with its picture store;
 * the page reads it from the root (`root.profilePage`). The name and the picture belong to this
 * computer, not to the account: they stay across sign-out and another account's sign-in. By default
 * the model writes the application's QSettings and reads the running system's facts; tests install
 * their own.
 *
 * GUI thread only. The root, the store and installed settings are not owned and must outlive the
 * model.
 */
class ProfilePageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    /** @brief The NAME field's text, written to the settings on every change. */
    Q_PROPERTY(QString profileName READ profileName WRITE setProfileName NOTIFY profileNameChanged)
    /** @brief The stored name when it has any character, else the fallback of the language. */
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    /** @brief The account's e-mail, or "—". */
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(QString signOutLabel READ signOutLabel NOTIFY workingChanged)
    Q_PROPERTY(bool canSignOut READ canSignOut NOTIFY workingChanged)
    Q_PROPERTY(QString nameCaption READ nameCaption NOTIFY textsChanged)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder NOTIFY textsChanged)
    Q_PROPERTY(QString emailCaption READ emailCaption CONSTANT)
    Q_PROPERTY(QString storageNote READ storageNote NOTIFY textsChanged)
    /** @brief The picture button's tooltip and accessible name. */
    Q_PROPERTY(QString avatarLabel READ avatarLabel NOTIFY textsChanged)
    Q_PROPERTY(QImage avatar READ avatar NOTIFY avatarChanged)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY avatarChanged)
    Q_PROPERTY(QString deviceTitle READ deviceTitle NOTIFY textsChanged)
    Q_PROPERTY(QString computerCaption READ computerCaption NOTIFY textsChanged)
    /** @brief The computer's name, or "Linux" when it has none. */
    Q_PROPERTY(QString computerName READ computerName NOTIFY deviceChanged)
    Q_PROPERTY(QString versionCaption READ versionCaption NOTIFY textsChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString systemCaption READ systemCaption NOTIFY textsChanged)
    Q_PROPERTY(QString systemVersion READ systemVersion NOTIFY deviceChanged)

public:
    /** @brief The settings key of the display name. */
    static constexpr const char *profileNameKey = "dashboardProfileName";

    /** @brief The page of @p root's account, with the picture kept in @p avatars. */
    ProfilePageModel(MainWindowModel &root, ProfileAvatarStore &avatars, QObject *parent = nullptr);
    ~ProfilePageModel() override;

    /** @brief Reads and writes @p settings from now on (not owned); null goes back to the application's. */
    void setSettings(QSettings *settings);
    void setDeviceFacts(const DeviceFacts &facts);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString profileName() const { return m_profileName; }
    void setProfileName(const QString &name);
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] QString email() const;
    [[nodiscard]] QString signOutLabel() const;
    [[nodiscard]] bool canSignOut() const;
    [[nodiscard]] QString nameCaption() const;
    [[nodiscard]] QString namePlaceholder() const;
    [[nodiscard]] static QString emailCaption() { return QStringLiteral("EMAIL"); }
    [[nodiscard]] QString storageNote() const;
    [[nodiscard]] QString avatarLabel() const;
    [[nodiscard]] QImage avatar() const;
    [[nodiscard]] bool hasAvatar() const;
    [[nodiscard]] QString deviceTitle() const;
    [[nodiscard]] QString computerCaption() const;
    [[nodiscard]] QString computerName() const;
    [[nodiscard]] QString versionCaption() const;
    /** @brief The program's version, as the sidebar shows it. */
    [[nodiscard]] static QString version();
    [[nodiscard]] QString systemCaption() const;
    [[nodiscard]] QString systemVersion() const { return device().systemVersion; }

    /** @brief Opens the picture chooser (modal) and stores the picture chosen. */
    Q_INVOKABLE void chooseImage();
    /** @brief Signs out through the account manager; nothing while it works. */
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void textsChanged();
    void profileNameChanged();
    void displayNameChanged();
    void emailChanged();
    void workingChanged();
    void avatarChanged();
    void deviceChanged();

private:
    [[nodiscard]] bool isRussian() const;
    [[nodiscard]] QSettings &settings() const;
    [[nodiscard]] const DeviceFacts &device() const;
    void loadProfileName();
    static QCoro::Task<> runSignOut(SupabaseAuthManager &auth);

    MainWindowModel &m_root;
    ProfileAvatarStore &m_avatars;
    QSettings *m_settings = nullptr;
    mutable std::unique_ptr<QSettings> m_applicationSettings;
    QString m_profileName;
    // Read from the system the first time the page asks, not when the main window is made.
    mutable std::optional<DeviceFacts> m_device;
};
