#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

/**
 * @brief One tab of a browser window: the window's 1-based position in the browser's window list,
 * the tab's 1-based position in that window, and its title (never empty). A plain value, usable on
 * any thread.
 */
struct BrowserTab {
    qint64 windowIndex = 0;
    qint64 tabIndex = 0;
    QString title;

    /** @brief "W:T", e.g. "2:5"; the value kept in `AppState::selectedTabID`. */
    [[nodiscard]] QString id() const
    {
        return QString::number(windowIndex) + QLatin1Char(':') + QString::number(tabIndex);
    }

    friend bool operator==(const BrowserTab &, const BrowserTab &) = default;
};

inline size_t qHash(const BrowserTab &tab, size_t seed = 0)
{
    return qHashMulti(seed, tab.windowIndex, tab.tabIndex, tab.title);
}

Q_DECLARE_METATYPE(BrowserTab)
