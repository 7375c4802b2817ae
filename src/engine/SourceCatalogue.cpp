/*
 * Builds the source list afresh at each query and looks the user's chosen id up in it, so no
 * selected source is stored here. refreshApps replaces the applications and goes on to
 * refreshTabs, which asks the lister for the browser's tabs. The answer arrives in a callback that
 * stores the tabs and may clear the chosen one.
 */
#include "engine/SourceCatalogue.h"

#include "engine/BrowserTabRules.h"
#include "engine/RunningAppList.h"
#include "engine/TabLister.h"

#include "platform/core/PropertyChange.h"
#include "platform/core/RunningApplicationSource.h"

#include <QCoreApplication>
#include <QPointer>

SourceCatalogue::SourceCatalogue(RunningApplicationSource &applications, const TabLister &tabs,
    std::function<QString()> selectedSourceID, QObject *parent)
    : QObject(parent)
    , m_applications(applications)
    , m_tabs(tabs)
    , m_selectedSourceID(std::move(selectedSourceID))
{ }

QList<CaptureSource> SourceCatalogue::availableSources() const
{
    QList<CaptureSource> sources {CaptureSource::microphone(), CaptureSource::systemAudio()};
    for (const AppInfo &app : m_runningApps)
        sources.append(CaptureSource::app(app));
    return sources;
}

CaptureSource SourceCatalogue::selectedSource() const
{
    const QString selected = m_selectedSourceID();
    for (const CaptureSource &source : availableSources()) {
        if (source.id() == selected)
            return source;
    }
    // Reached, for example, when the chosen application has quit and refreshApps has dropped it;
    // selectedApp then returns none.
    return CaptureSource::microphone();
}

std::optional<AppInfo> SourceCatalogue::selectedApp() const
{
    const CaptureSource source = selectedSource();
    return source.isApp() ? std::optional(source.appInfo()) : std::nullopt;
}

std::optional<BrowserTab> SourceCatalogue::selectedTab() const
{
    if (!selectedSource().isApp() || m_selectedTabID.isNull())
        return std::nullopt;
    for (const BrowserTab &tab : m_browserTabs) {
        if (tab.id() == m_selectedTabID)
            return tab;
    }
    return std::nullopt;
}

void SourceCatalogue::refreshApps()
{
    m_runningApps
        = RunningAppList::select(m_applications.runningApplications(), qint32(QCoreApplication::applicationPid()));
    // Emitted on every refresh, without comparing the lists. The new list must be in place before
    // refreshTabs, which resolves the selected application from it.
    Q_EMIT runningAppsChanged();
    refreshTabs();
}

void SourceCatalogue::refreshTabs()
{
    const std::optional<AppInfo> browser = BrowserTabRules::browserToList(selectedApp());
    if (!browser) {
        // The chosen tab's id is kept, but selectedTab finds no match in the empty list.
        setBrowserTabs({});
        return;
    }
    // The pointer turns null if the catalogue is destroyed before the answer comes; the pid is
    // copied because `browser` is gone by then.
    QPointer<SourceCatalogue> self(this);
    const qint32 pid = browser->pid;
    m_tabs.listTabs(*browser, [self, pid](const QList<BrowserTab> &tabs) {
        // The selection may have moved on while the browser answered.
        if (!self || BrowserTabRules::isStaleAnswer(self->selectedApp(), pid))
            return;
        self->setBrowserTabs(tabs);
        // A null id means no choice, so there is nothing to check against the answer.
        const auto chosen = self->m_selectedTabID.isNull() ? std::nullopt : std::optional(self->m_selectedTabID);
        if (chosen && !BrowserTabRules::selectedTabAfterAnswer(chosen, tabs))
            self->setSelectedTabID(QString());
    });
}

void SourceCatalogue::setBrowserTabs(const QList<BrowserTab> &tabs)
{
    changeProperty(this, m_browserTabs, tabs, &SourceCatalogue::browserTabsChanged);
}

void SourceCatalogue::setSelectedTabID(const QString &id)
{
    changeNullableProperty(this, m_selectedTabID, id, &SourceCatalogue::selectedTabIDChanged);
}
