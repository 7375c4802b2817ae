/*
 * Presents the tabs as a flat list shifted by one, with a fixed row 0 that stands for all of them.
 * Row n above 0 is therefore tab n - 1 throughout. setTabs() resets the rows, while setState()
 * changes only the choice and the first row's title.
 */
#include "shell/panel/BrowserTabListModel.h"

BrowserTabListModel::BrowserTabListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int BrowserTabListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tabs.size()) + 1;
}

bool BrowserTabListModel::isSelected(int row) const
{
    // Row 0 has to be answered first, since row - 1 would index the list at -1.
    if (row == 0)
        return m_selectedTabID.isNull();
    // Qt compares a null string equal to an empty one, so the null test keeps a tab with an empty
    // id from being marked along with row 0.
    return !m_selectedTabID.isNull() && m_tabs.at(row - 1).id() == m_selectedTabID;
}

QVariant BrowserTabListModel::data(const QModelIndex &index, int role) const
{
    // The bound is inclusive because of the extra row: with 3 tabs, row 3 is valid and reads tab
    // 2.
    if (!index.isValid() || index.row() > m_tabs.size())
        return {};
    const int row = index.row();
    switch (role) {
    case TabIdRole:
        return row == 0 ? QString() : m_tabs.at(row - 1).id();
    case TitleRole:
        return row == 0 ? m_allTabsTitle : m_tabs.at(row - 1).title;
    case SelectedRole:
        return isSelected(row);
    case MarkerRole:
        return marker(isSelected(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> BrowserTabListModel::roleNames() const
{
    return {{TabIdRole, "tabId"}, {TitleRole, "title"}, {SelectedRole, "selected"}, {MarkerRole, "marker"}};
}

void BrowserTabListModel::setTabs(const QList<BrowserTab> &tabs)
{
    if (tabs == m_tabs)
        return;
    beginResetModel();
    m_tabs = tabs;
    endResetModel();
}

void BrowserTabListModel::setState(const QString &selectedTabID, const QString &allTabsTitle)
{
    // A null id and an empty one differ here: only null means "all tabs".
    if (selectedTabID == m_selectedTabID && selectedTabID.isNull() == m_selectedTabID.isNull()
        && allTabsTitle == m_allTabsTitle)
        return;
    m_selectedTabID = selectedTabID;
    m_allTabsTitle = allTabsTitle;
    // The tab count is itself the last row's number, and row 0 exists even without tabs, so the
    // range is never empty.
    Q_EMIT dataChanged(index(0), index(int(m_tabs.size())), {TitleRole, SelectedRole, MarkerRole});
}

QString BrowserTabListModel::marker(bool selected)
{
    return selected ? QStringLiteral("█") : QStringLiteral("◦");
}
