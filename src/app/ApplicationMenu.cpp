/*
 * Routes a choice from the tray menus and from the QML menu bar through the same QActions: the
 * tray menus hold the actions themselves, and the invokables trigger them, so a slot connected to
 * `triggered` runs whichever side was used. Titles and shortcuts are read back from those actions,
 * so a text changed by `setRunning` also shows in menus already made. `m_hasPanelItem` is kept
 * apart from the actions: `makeMenu` reads it once as it builds, `openPanel` at each call.
 */
#include "app/ApplicationMenu.h"

#include <QAction>
#include <QMenu>

ApplicationMenu::ApplicationMenu(bool hasPanelItem, QObject *parent)
    : QObject(parent)
    , m_open(new QAction(QStringLiteral("Открыть Quenlith"), this))
    , m_translation(new QAction(QStringLiteral("Запустить перевод"), this))
    , m_hide(new QAction(QStringLiteral("Скрыть Quenlith"), this))
    , m_checkForUpdates(new QAction(QStringLiteral("Проверить обновления…"), this))
    , m_quit(new QAction(QStringLiteral("Завершить Quenlith"), this))
    , m_panel(new QAction(QStringLiteral("Панель управления"), this))
    , m_hasPanelItem(hasPanelItem)
{
    // Shown in the tray menu; the keys themselves are bound by the main window's menu bar, whose
    // window is a Qt Quick window that widget shortcuts never reach.
    m_hide->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    m_quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

QAction *ApplicationMenu::action(Item item) const
{
    switch (item) {
    case Item::open:
        return m_open;
    case Item::translation:
        return m_translation;
    case Item::hide:
        return m_hide;
    case Item::checkForUpdates:
        return m_checkForUpdates;
    case Item::quit:
        return m_quit;
    case Item::panel:
        return m_panel;
    }
    // Reached only with a value outside the enum, such as a cast integer; callers still get a
    // usable action instead of null.
    return m_open;
}

QMenu *ApplicationMenu::makeMenu() const
{
    auto *menu = new QMenu(title());
    menu->addAction(m_open);
    // Decided as the menu is built: a later `setHasPanelItem` does not add or remove the item in a
    // menu already handed out.
    if (m_hasPanelItem)
        menu->addAction(m_panel);
    addItemsAfterOpen(*menu);
    return menu;
}

QMenu *ApplicationMenu::makeStatusNotifierMenu() const
{
    auto *menu = new QMenu(title());
    // Added whatever `m_hasPanelItem` says, and a click on it triggers the action directly, past
    // the check in `openPanel`.
    menu->addAction(m_panel);
    menu->addSeparator();
    menu->addAction(m_open);
    addItemsAfterOpen(*menu);
    return menu;
}

void ApplicationMenu::addItemsAfterOpen(QMenu &menu) const
{
    menu.addAction(m_translation);
    menu.addSeparator();
    menu.addAction(m_hide);
    menu.addSeparator();
    menu.addAction(m_checkForUpdates);
    menu.addAction(m_quit);
}

void ApplicationMenu::setHasPanelItem(bool hasPanelItem)
{
    if (m_hasPanelItem == hasPanelItem)
        return;
    m_hasPanelItem = hasPanelItem;
    Q_EMIT hasPanelItemChanged();
}

void ApplicationMenu::setRunning(bool running)
{
    // The action's text is itself the record of the state. `setRunning(false)` right after
    // construction finds the constructor's text and emits nothing, so both literals for the
    // stopped state must stay identical.
    const QString text = running ? QStringLiteral("Остановить перевод") : QStringLiteral("Запустить перевод");
    if (m_translation->text() == text)
        return;
    m_translation->setText(text);
    Q_EMIT translationTitleChanged();
}

void ApplicationMenu::openMainWindow() const
{
    m_open->trigger();
}

void ApplicationMenu::toggleTranslation() const
{
    m_translation->trigger();
}

void ApplicationMenu::hideMainWindow() const
{
    m_hide->trigger();
}

void ApplicationMenu::checkForUpdates() const
{
    m_checkForUpdates->trigger();
}

void ApplicationMenu::quit() const
{
    m_quit->trigger();
}

void ApplicationMenu::openPanel() const
{
    if (m_hasPanelItem)
        m_panel->trigger();
}

QString ApplicationMenu::openTitle() const
{
    return m_open->text();
}

QString ApplicationMenu::translationTitle() const
{
    return m_translation->text();
}

QString ApplicationMenu::hideTitle() const
{
    return m_hide->text();
}

QString ApplicationMenu::hideShortcut() const
{
    // `toString()` gives the portable form, "Ctrl+H", not the platform's own key symbols.
    return m_hide->shortcut().toString();
}

QString ApplicationMenu::checkForUpdatesTitle() const
{
    return m_checkForUpdates->text();
}

QString ApplicationMenu::quitTitle() const
{
    return m_quit->text();
}

QString ApplicationMenu::quitShortcut() const
{
    return m_quit->shortcut().toString();
}

QString ApplicationMenu::panelTitle() const
{
    return m_panel->text();
}
