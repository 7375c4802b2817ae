#pragma once

#include "engine/AppInfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The strip of application cards: one row per running application, in the model's order,
 * with what each card shows (its name in capitals, whether it is the chosen source or under the
 * pointer, its scale and its icon's address).
 *
 * Rows are rebuilt only when the list of applications changes; selection, hover and the running
 * flag change rows in place, so the cards (and their hover tracking and animations) survive them.
 * Owned by its `SourceSectionModel`; GUI thread.
 */
class AppCardListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its section model")

public:
    enum Role {
        AppIdRole = Qt::UserRole + 1,
        NameRole,
        SelectedRole,
        HoveredRole,
        CardScaleRole,
        IconSourceRole,
    };

    explicit AppCardListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /** @brief Replaces the applications (a reset only when they differ, which forgets the hovered
     * card); true when they did. */
    bool setApps(const QList<AppInfo> &apps);
    /** @brief The chosen source's id, the hovered card's id and whether a session runs. */
    void setState(const QString &selectedSourceID, const QString &hoveredID, bool running);

    /** @brief The address of @p app's icon for the "appicon" image provider. */
    [[nodiscard]] static QString iconSource(const AppInfo &app);
    /** @brief 1.03 for the hovered card while no session runs, else 1. */
    [[nodiscard]] static double cardScale(bool hovered, bool running);

private:
    QList<AppInfo> m_apps;
    QString m_selectedSourceID;
    QString m_hoveredID;
    bool m_running = false;
};
