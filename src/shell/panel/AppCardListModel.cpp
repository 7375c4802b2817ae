/*
 * Serves the application list to the card delegates and overlays it with selection, hover and
 * running state. setApps() swaps the rows under a model reset, while setState() leaves them in
 * place and announces only the roles that state feeds. data() works out each role on demand from
 * both, so nothing per card is cached.
 */
#include "shell/panel/AppCardListModel.h"

#include <QUrl>

AppCardListModel::AppCardListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int AppCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant AppCardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_apps.size())
        return {};
    const AppInfo &app = m_apps.at(index.row());
    const QString id = app.id();
    const bool hovered = m_hoveredID == id;
    switch (role) {
    case AppIdRole:
        return id;
    case NameRole:
        return app.name.toUpper();
    case SelectedRole:
        return m_selectedSourceID == id;
    case HoveredRole:
        return hovered;
    case CardScaleRole:
        return cardScale(hovered, m_running);
    case IconSourceRole:
        return iconSource(app);
    default:
        return {};
    }
}

QHash<int, QByteArray> AppCardListModel::roleNames() const
{
    return {{AppIdRole, "appId"}, {NameRole, "name"}, {SelectedRole, "selected"}, {HoveredRole, "hovered"},
        {CardScaleRole, "cardScale"}, {IconSourceRole, "iconSource"}};
}

bool AppCardListModel::setApps(const QList<AppInfo> &apps)
{
    // Returning before the reset keeps the delegates, and the hovered id with them, when the same
    // list arrives again.
    if (apps == m_apps)
        return false;
    beginResetModel();
    m_apps = apps;
    // New cards are made for the new list: none of them has had the pointer come in yet.
    m_hoveredID.clear();
    endResetModel();
    return true;
}

void AppCardListModel::setState(const QString &selectedSourceID, const QString &hoveredID, bool running)
{
    if (selectedSourceID == m_selectedSourceID && hoveredID == m_hoveredID && running == m_running)
        return;
    m_selectedSourceID = selectedSourceID;
    m_hoveredID = hoveredID;
    m_running = running;
    // The whole range is announced because a change of choice touches both the old card and the
    // new one. Name and icon depend on the application alone and are left out. An empty list has
    // no last row to name.
    if (!m_apps.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_apps.size()) - 1), {SelectedRole, HoveredRole, CardScaleRole});
}

QString AppCardListModel::iconSource(const AppInfo &app)
{
    // The pid finds the running process and its windows, the entry id the desktop entry's icon.
    return QStringLiteral("image://appicon/") + QString::number(app.pid) + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(app.bundleID));
}

double AppCardListModel::cardScale(bool hovered, bool running)
{
    return hovered && !running ? 1.03 : 1.0;
}
