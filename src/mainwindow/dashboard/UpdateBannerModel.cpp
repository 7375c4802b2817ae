/*
 * Follows whichever update manager the root currently holds and turns its available version into
 * the banner's visibility and text. Visibility is read live from the manager, while the version
 * line comes from a remembered copy that outlasts the announcement. The two actions only call the
 * manager, and dismissal shows up here through its change signal.
 */
#include "mainwindow/dashboard/UpdateBannerModel.h"

#include "engine/InterfaceLanguage.h"
#include "engine/LocalizedText.h"
#include "mainwindow/MainWindowModel.h"
#include "shell/update/UpdateManager.h"

namespace {

// The banner's texts, Russian then English.
constexpr struct BannerTexts {
    LocalizedText caption {u"ДОСТУПНО ОБНОВЛЕНИЕ", u"UPDATE AVAILABLE"};
    LocalizedText laterLabel {u"ПОЗЖЕ", u"LATER"};
    LocalizedText updateLabel {u"ОБНОВИТЬ", u"UPDATE"};
} kBannerTexts {};

} // namespace

UpdateBannerModel::UpdateBannerModel(MainWindowModel &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    connect(&m_root.language(), &InterfaceLanguage::changed, this, &UpdateBannerModel::textsChanged);
    connect(&m_root, &MainWindowModel::updatesChanged, this, &UpdateBannerModel::followUpdates);
    // Picks up a manager the root already has, for which no signal will come.
    followUpdates();
}

void UpdateBannerModel::followUpdates()
{
    UpdateManager *current = m_root.updates();
    if (current == m_updates)
        return;
    // The connection below is a lambda with this object as context, so it is removed by naming the
    // two objects; otherwise the old manager would go on driving the banner.
    if (m_updates)
        disconnect(m_updates, nullptr, this, nullptr);
    m_updates = current;
    if (m_updates) {
        connect(m_updates, &UpdateManager::availableVersionChanged, this, [this] {
            // Remembered before the signal, so that a view reading versionLine in response gets
            // the new version.
            rememberVersion();
            Q_EMIT versionChanged();
        });
    }
    rememberVersion();
    Q_EMIT versionChanged();
}

void UpdateBannerModel::rememberVersion()
{
    // A cleared version is not copied, which is what leaves the last text in place.
    if (isShown())
        m_lastVersion = m_updates->availableVersion();
}

UpdateManager *UpdateBannerModel::updates() const
{
    return m_updates;
}

bool UpdateBannerModel::isRussian() const
{
    return m_root.language().isRussian();
}

bool UpdateBannerModel::isShown() const
{
    return m_updates && !m_updates->availableVersion().isNull();
}

QString UpdateBannerModel::caption() const
{
    return kBannerTexts.caption.in(isRussian());
}

QString UpdateBannerModel::versionLine() const
{
    return m_lastVersion.isNull() ? QString() : QStringLiteral("Quenlith ") + m_lastVersion;
}

QString UpdateBannerModel::laterLabel() const
{
    return kBannerTexts.laterLabel.in(isRussian());
}

QString UpdateBannerModel::updateLabel() const
{
    return kBannerTexts.updateLabel.in(isRussian());
}

void UpdateBannerModel::later()
{
    if (m_updates)
        m_updates->setAvailableVersion(QString());
}

void UpdateBannerModel::update()
{
    if (m_updates)
        m_updates->checkForUpdatesFromMenu();
}
