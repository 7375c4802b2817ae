/*
 * Joins three sources into the profile page: the account manager reached through the root, the
 * picture store, and the settings that keep the display name. Changes in the account and the
 * picture arrive as signals and are passed on as this model's own, while the getters read those
 * sources afresh. The name and the device facts are held here instead: the name is loaded at
 * construction and whenever other settings are installed, the facts on first use.
 */
#include "mainwindow/pages/ProfilePageModel.h"

#include "account/ProfileAvatarStore.h"
#include "account/SupabaseAuthManager.h"
#include "engine/InterfaceLanguage.h"
#include "engine/LocalizedText.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/dashboard/DashboardModel.h"
#include "platform/core/PropertyChange.h"

#include <QSettings>

namespace {

// The page's texts, Russian then English.
constexpr struct ProfileTexts {
    LocalizedText title {u"Профиль", u"Profile"};
    LocalizedText subtitle {
        u"Аккаунт Supabase и данные профиля Quenlith", u"Your Supabase account and Quenlith profile"};
    LocalizedText fallbackName {u"Профиль Quenlith", u"Quenlith profile"};
    LocalizedText signOutLabel {u"ВЫЙТИ", u"SIGN OUT"};
    LocalizedText nameCaption {u"ИМЯ", u"NAME"};
    LocalizedText namePlaceholder {u"Введите имя", u"Enter your name"};
    LocalizedText storageNote {
        u"Email связан с аккаунтом Supabase. Имя и фотография пока сохраняются только на этом компьютере.",
        u"Your email is linked to Supabase. Your name and photo are currently stored only on this computer."};
    LocalizedText avatarLabel {u"Изменить фото профиля", u"Change profile photo"};
    LocalizedText deviceTitle {u"Это устройство", u"This device"};
    LocalizedText computerCaption {u"КОМПЬЮТЕР", u"COMPUTER"};
    LocalizedText versionCaption {u"ВЕРСИЯ", u"VERSION"};
    LocalizedText systemCaption {u"СИСТЕМА", u"SYSTEM"};
} kProfileTexts {};

} // namespace

ProfilePageModel::ProfilePageModel(MainWindowModel &root, ProfileAvatarStore &avatars, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_avatars(avatars)
{
    // A language switch touches more than the plain captions: the display name may be the
    // translated fallback, and the sign-out label is announced by `workingChanged`. The e-mail is
    // left out because neither an address nor the dash is translated.
    connect(&m_root.language(), &InterfaceLanguage::changed, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT displayNameChanged();
        Q_EMIT workingChanged();
        Q_EMIT deviceChanged();
    });
    // The root must already have its account manager here, since this constructor and the getters
    // use it without a null test.
    SupabaseAuthManager *auth = m_root.auth();
    connect(auth, &SupabaseAuthManager::userChanged, this, &ProfilePageModel::emailChanged);
    connect(auth, &SupabaseAuthManager::isWorkingChanged, this, &ProfilePageModel::workingChanged);
    connect(&m_avatars, &ProfileAvatarStore::imageChanged, this, &ProfilePageModel::avatarChanged);
    // No settings can be installed yet at this point, so this first load opens the application's
    // own.
    loadProfileName();
}

ProfilePageModel::~ProfilePageModel() = default;

void ProfilePageModel::setSettings(QSettings *settings)
{
    // The pointer has to change before the load, which reads through `settings()`. The name shown
    // so far is not carried over: the newly chosen settings decide it.
    m_settings = settings;
    loadProfileName();
}

// Installed settings come first. The application's are created at the first need and then kept, so
// going back to them after a null reuses the same object; the member is mutable because this
// happens in a const method.
QSettings &ProfilePageModel::settings() const
{
    if (m_settings)
        return *m_settings;
    // The application's own file (organisation and application "Quenlith"), as every other
    // setting of the program.
    if (!m_applicationSettings)
        m_applicationSettings = std::make_unique<QSettings>();
    return *m_applicationSettings;
}

void ProfilePageModel::loadProfileName()
{
    // Anything but text under the key counts as no name, as a foreign value cannot be shown.
    const QVariant stored = settings().value(QLatin1String(profileNameKey));
    // A missing key gives an invalid variant, which fails the type test and so also ends as an
    // empty name.
    const QString name = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    if (name == m_profileName)
        return;
    m_profileName = name;
    Q_EMIT profileNameChanged();
    Q_EMIT displayNameChanged();
}

void ProfilePageModel::setProfileName(const QString &name)
{
    if (name == m_profileName)
        return;
    m_profileName = name;
    // The name is written as typed, without trimming, and before the signals, so a listener that
    // reads the settings finds the new value. Clearing the field stores an empty text instead of
    // removing the key; both load as no name.
    settings().setValue(QLatin1String(profileNameKey), name);
    Q_EMIT profileNameChanged();
    Q_EMIT displayNameChanged();
}

void ProfilePageModel::setDeviceFacts(const DeviceFacts &facts)
{
    // Facts installed before the first use keep `device()` from reading the system at all.
    changeProperty(this, m_device, facts, &ProfilePageModel::deviceChanged);
}

bool ProfilePageModel::isRussian() const
{
    return m_root.language().isRussian();
}

QString ProfilePageModel::title() const
{
    return kProfileTexts.title.in(isRussian());
}

QString ProfilePageModel::subtitle() const
{
    return kProfileTexts.subtitle.in(isRussian());
}

QString ProfilePageModel::displayName() const
{
    // Spaces count as a name: only an empty text brings the fallback back.
    if (!m_profileName.isEmpty())
        return m_profileName;
    return kProfileTexts.fallbackName.in(isRussian());
}

QString ProfilePageModel::email() const
{
    // Both the user and the address are optional, so the dash stands for signed out as well as for
    // an account without an e-mail.
    const auto &user = m_root.auth()->user();
    if (user && user->email)
        return *user->email;
    return QStringLiteral("—");
}

QString ProfilePageModel::signOutLabel() const
{
    // The dots replace the label for as long as the account manager is working, the same condition
    // that blocks `signOut()`, so label and button state change together.
    if (!canSignOut())
        return QStringLiteral("• • •");
    return kProfileTexts.signOutLabel.in(isRussian());
}

bool ProfilePageModel::canSignOut() const
{
    return !m_root.auth()->isWorking();
}

QString ProfilePageModel::nameCaption() const
{
    return kProfileTexts.nameCaption.in(isRussian());
}

QString ProfilePageModel::namePlaceholder() const
{
    return kProfileTexts.namePlaceholder.in(isRussian());
}

QString ProfilePageModel::storageNote() const
{
    return kProfileTexts.storageNote.in(isRussian());
}

QString ProfilePageModel::avatarLabel() const
{
    return kProfileTexts.avatarLabel.in(isRussian());
}

QImage ProfilePageModel::avatar() const
{
    return m_avatars.image();
}

bool ProfilePageModel::hasAvatar() const
{
    return m_avatars.hasImage();
}

QString ProfilePageModel::deviceTitle() const
{
    return kProfileTexts.deviceTitle.in(isRussian());
}

QString ProfilePageModel::computerCaption() const
{
    return kProfileTexts.computerCaption.in(isRussian());
}

QString ProfilePageModel::computerName() const
{
    return device().computerName.isEmpty() ? QStringLiteral("Linux") : device().computerName;
}

const DeviceFacts &ProfilePageModel::device() const
{
    // Filled once and then reused, so a computer renamed while the program runs keeps its old name
    // here until `setDeviceFacts()` is called.
    if (!m_device)
        m_device = DeviceFacts::current();
    return *m_device;
}

QString ProfilePageModel::versionCaption() const
{
    return kProfileTexts.versionCaption.in(isRussian());
}

QString ProfilePageModel::systemCaption() const
{
    return kProfileTexts.systemCaption.in(isRussian());
}

QString ProfilePageModel::version()
{
    return DashboardModel::appVersion();
}

void ProfilePageModel::chooseImage()
{
    // Nothing is announced here: a new picture reaches the page through the store's
    // `imageChanged`, connected in the constructor.
    m_avatars.chooseImage();
}

void ProfilePageModel::signOut()
{
    // Tested again at the call, because QML can invoke this whatever the button shows, and a
    // second sign-out must not start during other account work.
    if (!canSignOut())
        return;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The coroutine is static and gets only the account manager, so it does not touch this
    // model after a suspension; the manager itself has to live until it ends.
    runSignOut(*m_root.auth());
}

// Runs detached; nothing else is reset: once the user is cleared the root shows the sign-in screen.
QCoro::Task<> ProfilePageModel::runSignOut(SupabaseAuthManager &auth)
{
    co_await auth.signOut();
}
