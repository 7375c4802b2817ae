#pragma once

#include "mainwindow/MainWindowModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class UpdateManager;

/**
 * @brief The update banner's texts and its two actions, over the root's update manager: shown
 * while the manager announces a version; LATER clears it, UPDATE runs the check the user starts.
 *
 * QML type `UpdateBannerModel`, made and owned by the main window's root, which the banner reads it
 * from (`root.updateBanner`). It stores nothing: the banner comes back whenever the manager
 * announces a version again; it only remembers the last version announced, so that the banner's
 * line keeps its text while LATER moves it out. GUI thread only; the root outlives the model, and
 * the manager is not owned (the root may be given it later, or never).
 */
class UpdateBannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    /** @brief True while the manager holds a version to show. */
    Q_PROPERTY(bool shown READ isShown NOTIFY versionChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY textsChanged)
    /**
     * @brief "Quenlith " and the version, in either language; after the version is cleared, still
     * the last one announced (empty before any).
     */
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY versionChanged)
    Q_PROPERTY(QString laterLabel READ laterLabel NOTIFY textsChanged)
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY textsChanged)

public:
    explicit UpdateBannerModel(MainWindowModel &root, QObject *parent = nullptr);

    [[nodiscard]] bool isShown() const;
    [[nodiscard]] QString caption() const;
    [[nodiscard]] QString versionLine() const;
    [[nodiscard]] QString laterLabel() const;
    [[nodiscard]] QString updateLabel() const;

    /** @brief Dismisses the version shown; nothing is stored. */
    Q_INVOKABLE void later();
    /** @brief Clears the version and checks for updates now, with the updater's own dialogs. */
    Q_INVOKABLE void update();

Q_SIGNALS:
    void textsChanged();
    void versionChanged();

private:
    [[nodiscard]] bool isRussian() const;
    [[nodiscard]] UpdateManager *updates() const;
    void followUpdates();

    void rememberVersion();

    MainWindowModel &m_root;

    QPointer<UpdateManager> m_updates;
    QString m_lastVersion;
};
