#pragma once

#include "engine/BrowserTab.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The rows of the browser-tab list: the all-tabs row first, then one row per tab of the
 * selected browser, with their titles, markers and whether each is the chosen one.
 *
 * The all-tabs row's `tabId` is empty (it chooses no tab). Rows are rebuilt only when the tabs
 * change; the choice and the interface language change rows in place. Owned by its
 * `SourceSectionModel`; GUI thread.
 */
class BrowserTabListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its section model")

public:
    enum Role {
        TabIdRole = Qt::UserRole + 1,
        TitleRole,
        SelectedRole,
        MarkerRole,
    };

    explicit BrowserTabListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /** @brief Replaces the tabs (a reset only when they differ). */
    void setTabs(const QList<BrowserTab> &tabs);
    /** @brief The chosen tab's id (null: all tabs) and the all-tabs row's title. */
    void setState(const QString &selectedTabID, const QString &allTabsTitle);

    /** @brief "█" for the chosen row, "◦" for the others. */
    [[nodiscard]] static QString marker(bool selected);

private:
    [[nodiscard]] bool isSelected(int row) const;

    QList<BrowserTab> m_tabs;
    QString m_selectedTabID;
    QString m_allTabsTitle;
};
