#include "mainwindow/dashboard/UpdateBannerModel.h"

#include "mainwindow/MainWindowModel.h"
#include "shell/update/UpdateManager.h"

namespace {

QString pick(bool russian, const char *ru, const char *en)
{
    return QString::fromUtf8(russian ? ru : en);
}

} // namespace

UpdateBannerModel::UpdateBannerModel(QObject *parent)
    : QObject(parent)
{ }

void UpdateBannerModel::setRoot(MainWindowModel *root)
{
    if (root == m_root)
        return;
    if (m_root)
        disconnect(m_root, nullptr, this, nullptr);
    m_root = root;
    if (m_root) {
        connect(m_root, &MainWindowModel::isRussianChanged, this, &UpdateBannerModel::textsChanged);
        connect(m_root, &MainWindowModel::updatesChanged, this, &UpdateBannerModel::followUpdates);
    }
    followUpdates();
    Q_EMIT rootChanged();
    Q_EMIT textsChanged();
}

void UpdateBannerModel::followUpdates()
{
    UpdateManager *current = m_root ? m_root->updates() : nullptr;
    if (current == m_updates)
        return;
    if (m_updates)
        disconnect(m_updates, nullptr, this, nullptr);
    m_updates = current;
    if (m_updates) {
        connect(m_updates, &UpdateManager::availableVersionChanged, this, [this] {
            rememberVersion();
            Q_EMIT versionChanged();
        });
    }
    rememberVersion();
    Q_EMIT versionChanged();
}

void UpdateBannerModel::rememberVersion()
{
    if (isShown())
        m_lastVersion = m_updates->availableVersion();
}

UpdateManager *UpdateBannerModel::updates() const
{
    return m_updates;
}

bool UpdateBannerModel::isRussian() const
{
    return m_root && m_root->isRussian();
}

bool UpdateBannerModel::isShown() const
{
    return m_updates && !m_updates->availableVersion().isNull();
}

QString UpdateBannerModel::caption() const
{
    return pick(isRussian(), "ДОСТУПНО ОБНОВЛЕНИЕ", "UPDATE AVAILABLE");
}

QString UpdateBannerModel::versionLine() const
{
    return m_lastVersion.isNull() ? QString() : QStringLiteral("Quenlith ") + m_lastVersion;
}

QString UpdateBannerModel::laterLabel() const
{
    return pick(isRussian(), "ПОЗЖЕ", "LATER");
}

QString UpdateBannerModel::updateLabel() const
{
    return pick(isRussian(), "ОБНОВИТЬ", "UPDATE");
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
