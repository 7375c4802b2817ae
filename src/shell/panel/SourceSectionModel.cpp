/*
 * Stands between the audio-source section and AppState: clicks are written into the state, and the
 * state's change signals bring the result back into the card and row models. Selections,
 * application lists and texts are read from the state when needed, while the visible tab and the
 * hovered card are held here. syncApps() and syncTabs() each pass on a whole picture of their
 * half, so several signals can share one slot. The selection calls check locked() first, so a
 * running session leaves the source unchanged.
 */
#include "shell/panel/SourceSectionModel.h"

#include "engine/AppState.h"

SourceSectionModel::SourceSectionModel(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_apps(new AppCardListModel(this))
    , m_tabRows(new BrowserTabListModel(this))
{
    connect(&m_state, &AppState::runningAppsChanged, this, &SourceSectionModel::syncApps);
    connect(&m_state, &AppState::selectedSourceIDChanged, this, &SourceSectionModel::syncApps);
    connect(&m_state, &AppState::browserTabsChanged, this, &SourceSectionModel::syncTabs);
    connect(&m_state, &AppState::selectedTabIDChanged, this, &SourceSectionModel::syncTabs);
    // The all-tabs row carries a translated text inside the row model, so the rows are refreshed
    // as well as the texts announced by textsChanged().
    connect(&m_state, &AppState::uiLanguageChanged, this, [this] {
        syncTabs();
        Q_EMIT textsChanged();
    });
    // The cards are given the running flag through setState(), so they need a sync besides the
    // signal for the section's own controls.
    connect(&m_state, &AppState::isRunningChanged, this, [this] {
        syncApps();
        Q_EMIT controlsEnabledChanged();
    });
    // appear() fills the application cards through syncApps() but does not touch the browser rows,
    // which therefore need their own first sync.
    appear();
    syncTabs();
}

void SourceSectionModel::appear()
{
    // Only here does the tab follow the selected source; a later change of source from elsewhere
    // updates the cards and leaves the visible tab alone.
    setTab(tabForSelectedSource(m_state));
    setHoveredID(QString());
    syncApps();
}

bool SourceSectionModel::locked() const
{
    return m_state.isRunning();
}

bool SourceSectionModel::controlsEnabled() const
{
    return !locked();
}

bool SourceSectionModel::showsBrowserTabs() const
{
    return !m_state.browserTabs().isEmpty();
}

QString SourceSectionModel::sectionTitle() const
{
    return m_state.loc().audioSource;
}

QStringList SourceSectionModel::tabTitles() const
{
    // The order must match the enum Tab: Mic is 0, System 1 and Apps 2.
    const Strings &s = m_state.loc();
    return {s.tabMic, s.tabSystem, s.tabApps};
}

QString SourceSectionModel::micTitle() const
{
    return m_state.loc().micTitle;
}

QString SourceSectionModel::micSubtitle() const
{
    return m_state.loc().micSub;
}

QString SourceSectionModel::systemTitle() const
{
    return m_state.loc().systemTitle;
}

QString SourceSectionModel::systemSubtitle() const
{
    return m_state.loc().systemSub;
}

QString SourceSectionModel::permissionHint() const
{
    return m_state.loc().permissionHint;
}

QString SourceSectionModel::tabHint() const
{
    return m_state.loc().tabHint;
}

SourceSectionModel::Tab SourceSectionModel::tabForSelectedSource(const AppState &state)
{
    switch (state.selectedSource().kind()) {
    case CaptureSource::Kind::microphone:
        return Tab::Mic;
    case CaptureSource::Kind::systemAudio:
        return Tab::System;
    case CaptureSource::Kind::app:
        return Tab::Apps;
    }
    // Reached only for a value outside the three kinds above.
    return Tab::Mic;
}

void SourceSectionModel::selectTab(SourceSectionModel::Tab tab)
{
    if (locked())
        return;
    setTab(tab);
    switch (tab) {
    case Tab::Mic:
        m_state.setSelectedSourceID(QStringLiteral("mic"));
        return;
    case Tab::System:
        m_state.setSelectedSourceID(QStringLiteral("system"));
        return;
    case Tab::Apps:
        // Refreshed before the list is read below, so that the first application is picked from
        // the list as it stands after the refresh.
        m_state.refreshApps();
        // An application already chosen stays chosen, even one that has quit meanwhile.
        if (m_state.selectedSourceID().startsWith(QLatin1String("app:")))
            return;
        // With nothing to choose, the applications tab stays visible while the former source, say
        // "mic", remains selected; the next appear() goes by that source again.
        if (m_state.runningApps().isEmpty())
            return;
        m_state.setSelectedSourceID(m_state.runningApps().constFirst().id());
        return;
    }
}

void SourceSectionModel::selectApp(const QString &id)
{
    if (locked())
        return;
    m_state.setSelectedSourceID(id);
}

void SourceSectionModel::selectBrowserTab(const QString &tabId)
{
    if (locked())
        return;
    m_state.setSelectedTabID(tabId.isEmpty() ? QString() : tabId);
}

void SourceSectionModel::hoverEntered(const QString &id)
{
    setHoveredID(id);
}

void SourceSectionModel::hoverLeft(const QString &id)
{
    // When the pointer moves from card A to B, B's enter may come before A's leave; the late leave
    // then finds B here and must not clear it.
    if (m_hoveredID == id)
        setHoveredID(QString());
}

void SourceSectionModel::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void SourceSectionModel::setHoveredID(const QString &id)
{
    if (id == m_hoveredID)
        return;
    m_hoveredID = id;
    // The cards are updated before the signal, so a handler that looks at them finds the new hover
    // state.
    syncApps();
    Q_EMIT hoveredIDChanged();
}

void SourceSectionModel::syncApps()
{
    if (m_apps->setApps(m_state.runningApps()) && !m_hoveredID.isEmpty()) {
        // The cards were made anew and the one that had the pointer may sit elsewhere now, or be
        // gone; its leave is never reported. Whichever card the pointer is over reports its hover
        // at the next frame.
        m_hoveredID.clear();
        Q_EMIT hoveredIDChanged();
    }
    // Runs even when the list is unchanged, because changes of selection, hover and running state
    // also arrive here. It comes after setApps() and the clearing above, so new cards do not
    // receive an outdated hover.
    m_apps->setState(m_state.selectedSourceID(), m_hoveredID, m_state.isRunning());
}

void SourceSectionModel::syncTabs()
{
    m_tabRows->setTabs(m_state.browserTabs());
    // Follows setTabs() so that the selection and the all-tabs text are applied to the current
    // rows.
    m_tabRows->setState(m_state.selectedTabID(), m_state.loc().allTabs);
    Q_EMIT showsBrowserTabsChanged();
}
