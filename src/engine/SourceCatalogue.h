#pragma once

#include "engine/AppInfo.h"
#include "engine/BrowserTab.h"
#include "engine/CaptureSource.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class RunningApplicationSource;
class TabLister;

/**
 * @brief Where a session's sound can come from: the running applications, the sources they make
 * with the microphone and the system audio, the selected browser's tabs and the chosen tab.
 *
 * Ownership: owned by `AppState`; borrows the application source and the tab lister, which outlive
 * it. Thread affinity: the GUI thread only; the tab lister's answers come back there.
 */
class SourceCatalogue : public QObject
{
    Q_OBJECT

public:
    /** @param selectedSourceID the id of the source the user chose, as it is at each call. */
    SourceCatalogue(RunningApplicationSource &applications, const TabLister &tabs,
        std::function<QString()> selectedSourceID, QObject *parent = nullptr);

    [[nodiscard]] QList<AppInfo> runningApps() const { return m_runningApps; }
    [[nodiscard]] QList<BrowserTab> browserTabs() const { return m_browserTabs; }
    /** @brief The chosen tab's id; null: none. */
    [[nodiscard]] QString selectedTabID() const { return m_selectedTabID; }
    /** @brief The chosen tab when the selected source is an application listing it; none otherwise. */
    [[nodiscard]] std::optional<BrowserTab> selectedTab() const;

    /** @brief The microphone, the system audio, then one source per running application. */
    [[nodiscard]] QList<CaptureSource> availableSources() const;
    /** @brief The available source whose id is selected; the microphone when none is. */
    [[nodiscard]] CaptureSource selectedSource() const;

    /** @brief Rebuilds the running applications from the desktop session, then refreshes the tabs. */
    void refreshApps();
    /** @brief Lists the tabs of the selected browser in the background, or empties them. */
    void refreshTabs();
    void setSelectedTabID(const QString &id);

Q_SIGNALS:
    void runningAppsChanged();
    void browserTabsChanged();
    void selectedTabIDChanged();

private:
    [[nodiscard]] std::optional<AppInfo> selectedApp() const;
    void setBrowserTabs(const QList<BrowserTab> &tabs);

    RunningApplicationSource &m_applications;
    const TabLister &m_tabs;
    const std::function<QString()> m_selectedSourceID;
    QList<AppInfo> m_runningApps;
    QList<BrowserTab> m_browserTabs;
    QString m_selectedTabID;
};
