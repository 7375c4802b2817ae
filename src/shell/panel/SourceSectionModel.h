#pragma once

#include "engine/AppState.h"
#include "shell/panel/AppCardListModel.h"
#include "shell/panel/BrowserTabListModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief What the control panel's audio-source section shows and does: the visible tab, the
 * application card under the pointer, the texts of the interface language, the application cards
 * and browser-tab rows, and the selections the section writes into the model.
 *
 * `tab` and `hoveredID` are view state: a new section starts with the tab of the model's selected
 * source and no hovered card (the appearance step, `appear()`). While a session runs every control
 * is disabled and the selection calls change nothing.
 *
 * Made by the control panel's controller, with the panel at every opening, and read by the section
 * from it (`controller.sourceSection`). GUI thread only; the model is not owned and outlives it.
 */
class SourceSectionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the control panel's controller")
    Q_PROPERTY(Tab tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QString hoveredID READ hoveredID NOTIFY hoveredIDChanged)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY controlsEnabledChanged)
    Q_PROPERTY(bool showsBrowserTabs READ showsBrowserTabs NOTIFY showsBrowserTabsChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY textsChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles NOTIFY textsChanged)
    Q_PROPERTY(QString micTitle READ micTitle NOTIFY textsChanged)
    Q_PROPERTY(QString micSubtitle READ micSubtitle NOTIFY textsChanged)
    Q_PROPERTY(QString systemTitle READ systemTitle NOTIFY textsChanged)
    Q_PROPERTY(QString systemSubtitle READ systemSubtitle NOTIFY textsChanged)
    Q_PROPERTY(QString permissionHint READ permissionHint NOTIFY textsChanged)
    Q_PROPERTY(QString tabHint READ tabHint NOTIFY textsChanged)
    Q_PROPERTY(AppCardListModel *apps READ apps CONSTANT)
    Q_PROPERTY(BrowserTabListModel *tabRows READ tabRows CONSTANT)

public:
    /** @brief The source tabs, in the strip's order. */
    enum class Tab {
        Mic,
        System,
        Apps,
    };
    Q_ENUM(Tab)

    /** @brief A section of @p state, at once through its appearance step. */
    explicit SourceSectionModel(AppState &state, QObject *parent = nullptr);

    /**
     * @brief The section is built (anew) in the panel: shows the tab of the selected source and no
     * hovered card, since the cards of a section built before never report that the pointer left.
     */
    void appear();

    [[nodiscard]] Tab tab() const { return m_tab; }
    [[nodiscard]] QString hoveredID() const { return m_hoveredID; }
    [[nodiscard]] bool controlsEnabled() const;
    /** @brief The browser-tab list and its footnote are shown: the model lists tabs. */
    [[nodiscard]] bool showsBrowserTabs() const;

    [[nodiscard]] QString sectionTitle() const;
    /** @brief The three tab texts, in the strip's order. */
    [[nodiscard]] QStringList tabTitles() const;
    [[nodiscard]] QString micTitle() const;
    [[nodiscard]] QString micSubtitle() const;
    [[nodiscard]] QString systemTitle() const;
    [[nodiscard]] QString systemSubtitle() const;
    [[nodiscard]] QString permissionHint() const;
    [[nodiscard]] QString tabHint() const;

    [[nodiscard]] AppCardListModel *apps() const { return m_apps; }
    [[nodiscard]] BrowserTabListModel *tabRows() const { return m_tabRows; }

    /** @brief The tab that shows @p source's kind: the tab for "mic", "system" or an application. */
    [[nodiscard]] static Tab tabForSelectedSource(const AppState &state);

    /**
     * @brief A click on a tab: shows it, then selects its source. The microphone and system tabs
     * always write their id; the applications tab refreshes the list and selects its first
     * application unless an application is already selected or none runs.
     */
    Q_INVOKABLE void selectTab(SourceSectionModel::Tab tab);
    /** @brief A click on the card of the application with source id @p id. */
    Q_INVOKABLE void selectApp(const QString &id);
    /** @brief A click on a browser-tab row: @p tabId "W:T", or empty for the all-tabs row. */
    Q_INVOKABLE void selectBrowserTab(const QString &tabId);
    /** @brief The pointer entered the card @p id. */
    Q_INVOKABLE void hoverEntered(const QString &id);
    /** @brief The pointer left the card @p id; another card may already have taken the hover. */
    Q_INVOKABLE void hoverLeft(const QString &id);

Q_SIGNALS:
    void tabChanged();
    void hoveredIDChanged();
    void controlsEnabledChanged();
    void showsBrowserTabsChanged();
    void textsChanged();

private:
    void setTab(Tab tab);
    void setHoveredID(const QString &id);
    void syncApps();
    void syncTabs();
    [[nodiscard]] bool locked() const;

    AppState &m_state;
    Tab m_tab = Tab::Mic;
    QString m_hoveredID;
    AppCardListModel *m_apps = nullptr;
    BrowserTabListModel *m_tabRows = nullptr;
};
