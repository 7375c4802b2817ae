#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class QAction;
class QMenu;

/**
 * @brief The application menu "Quenlith": its items, titles and shortcuts, in Russian only.
 *
 * One set of actions serves both places the menu appears: the tray icon's context menu (a QMenu
 * made by `makeMenu()`) and the "Quenlith" menu of the main window's menu bar (QML, which binds to
 * the titles and calls the item's invokable). The owner connects each action's `triggered` signal. The panel
 * item exists only where there is no tray. GUI thread only; the actions are children of this object.
 */
class ApplicationMenu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
    Q_PROPERTY(QString translationTitle READ translationTitle NOTIFY translationTitleChanged)
    Q_PROPERTY(QString hideTitle READ hideTitle CONSTANT)
    Q_PROPERTY(QString hideShortcut READ hideShortcut CONSTANT)
    Q_PROPERTY(QString checkForUpdatesTitle READ checkForUpdatesTitle CONSTANT)
    Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
    Q_PROPERTY(QString quitShortcut READ quitShortcut CONSTANT)
    Q_PROPERTY(QString panelTitle READ panelTitle CONSTANT)
    Q_PROPERTY(bool hasPanelItem READ hasPanelItem NOTIFY hasPanelItemChanged)

public:
    enum class Item {
        open,
        translation,
        hide,
        checkForUpdates,
        quit,
        panel,
    };
    Q_ENUM(Item)

    /** @param hasPanelItem true where no tray exists, so the menu also opens the control panel. */
    explicit ApplicationMenu(bool hasPanelItem, QObject *parent = nullptr);

    [[nodiscard]] QAction *action(Item item) const;
    /** @brief A new menu with the items in their order, for the tray icon. Owned by the caller. */
    [[nodiscard]] QMenu *makeMenu() const;
    /**
     * @brief The tray menu for a StatusNotifierItem host: the panel's item first, then the others.
     * Some hosts show only the menu, whatever the click, so the panel must be reachable there.
     * Owned by the caller.
     */
    [[nodiscard]] QMenu *makeStatusNotifierMenu() const;
    /** @brief Whether the menu bar offers the panel: where no tray icon opens it. */
    void setHasPanelItem(bool hasPanelItem);

    /** @brief Retitles the start/stop item: "Остановить перевод" while a session runs. */
    void setRunning(bool running);

    // The items as a click on them runs them (the menu bar's side).
    Q_INVOKABLE void openMainWindow() const;
    Q_INVOKABLE void toggleTranslation() const;
    Q_INVOKABLE void hideMainWindow() const;
    Q_INVOKABLE void checkForUpdates() const;
    Q_INVOKABLE void quit() const;
    /** @brief Nothing where the menu has no panel item. */
    Q_INVOKABLE void openPanel() const;

    [[nodiscard]] static QString title() { return QStringLiteral("Quenlith"); }
    [[nodiscard]] QString openTitle() const;
    [[nodiscard]] QString translationTitle() const;
    [[nodiscard]] QString hideTitle() const;
    [[nodiscard]] QString hideShortcut() const;
    [[nodiscard]] QString checkForUpdatesTitle() const;
    [[nodiscard]] QString quitTitle() const;
    [[nodiscard]] QString quitShortcut() const;
    [[nodiscard]] QString panelTitle() const;
    [[nodiscard]] bool hasPanelItem() const { return m_hasPanelItem; }

Q_SIGNALS:
    void translationTitleChanged();
    void hasPanelItemChanged();

private:
    void addItemsAfterOpen(QMenu &menu) const;

    QAction *m_open;
    QAction *m_translation;
    QAction *m_hide;
    QAction *m_checkForUpdates;
    QAction *m_quit;
    QAction *m_panel;
    bool m_hasPanelItem;
};
