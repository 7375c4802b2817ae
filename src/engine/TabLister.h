#pragma once

#include "engine/AppInfo.h"
#include "engine/BrowserTab.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

class MainScheduler;

/**
 * @brief The browser-tab operations: which applications count as browsers, listing a browser's
 * tabs and bringing one to the front.
 *
 * On this desktop a browser is asked through the program's window helper (quenlith-windows), run
 * as a short-lived child with the browser's pid and plain numbers as arguments; every top-level
 * window of the browser counts as one window with a single tab, titled by the window title.
 *
 * Holds no state beyond what it is built with. `listTabs` and `activate` return at once and do
 * their work on the global thread pool, one job per call (calls may overlap); the runner is called
 * there. `listTabs` completions run on @p mainQueue. The scheduler must outlive every job started.
 */
class TabLister
{
public:
    /** @brief Runs the window helper with these arguments and returns what it printed (empty on
     * any failure). Called on a pool thread. */
    using Runner = std::function<QByteArray(const QStringList &arguments)>;
    using Completion = std::function<void(QList<BrowserTab>)>;

    TabLister(Runner runner, MainScheduler &mainQueue);

    /** @brief The program's instance: the installed helper, completions on the GUI thread. */
    static TabLister &shared();

    /** @brief Whether @p app is a browser: its bundle id, a space and its name, lower-cased,
     * contain one of the browser keywords. */
    [[nodiscard]] static bool isBrowser(const AppInfo &app);

    /** @brief Lists the tabs of @p browser; @p completion runs later on the main queue, exactly
     * once, with the tabs in the browser's order (empty when it answers nothing). */
    void listTabs(const AppInfo &browser, Completion completion) const;

    /** @brief Selects @p tab in its window, raises that window and brings @p browser to the front,
     * in the background; failures are silent. */
    void activate(const BrowserTab &tab, const AppInfo &browser) const;

    /** @brief The tabs of a listing answer: one "window TAB tab TAB title" line per tab; lines
     * that do not have that form are skipped one by one. */
    [[nodiscard]] static QList<BrowserTab> parseTabs(const QString &output);

    /** @brief The helper's output as text; empty when it is not valid UTF-8. */
    [[nodiscard]] static QString decodeOutput(const QByteArray &bytes);

private:
    Runner m_runner;
    MainScheduler &m_mainQueue;
};
