import QtQuick
import QtQuick.Controls
import Quenlith.Theme
import Quenlith.App

// The main window: the application menu in its menu bar over the window's content.
ApplicationWindow {
    id: window

    required property ApplicationMenu applicationMenu
    // The window's content and its model, given by the program.
    property url contentSource
    property QtObject contentModel

    // The menu bar and its menu in the window's own dark colours.
    palette.window: Theme.panel
    palette.windowText: Theme.text
    palette.base: Theme.panel
    palette.text: Theme.text
    palette.button: Theme.panel
    palette.buttonText: Theme.text
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.text
    palette.mid: Theme.border
    palette.light: Theme.panel
    palette.dark: Theme.bg

    menuBar: MenuBar {
        id: menuBar

        Menu {
            id: quenlithMenu

            objectName: "quenlithMenu"
            title: window.applicationMenu.title
            // Escape closes the menu through its title, as a click on the title does. Closed
            // directly while the pointer rests on the title, the menu would stay open in the menu
            // bar's eyes, and the next click on the title would only close it again. A press on
            // the title is left to the title, which closes the menu: taken as a press outside the
            // menu, which closed it at once, it left the menu open under Qt 6.8's menu bar.
            closePolicy: Popup.CloseOnPressOutsideParent
            // The panel's item only where no tray icon opens the panel; a tray that comes or goes
            // later takes it away or gives it back.
            function showPanelItem(shown) {
                const placed = quenlithMenu.itemAt(1) === panelItem;
                if (shown && !placed)
                    quenlithMenu.insertItem(1, panelItem);
                else if (!shown && placed)
                    quenlithMenu.takeItem(1);
            }
            Component.onCompleted: showPanelItem(window.applicationMenu.hasPanelItem)

            Connections {
                target: window.applicationMenu
                function onHasPanelItemChanged() {
                    quenlithMenu.showPanelItem(window.applicationMenu.hasPanelItem);
                }
            }

            Shortcut {
                sequence: "Escape"
                enabled: quenlithMenu.opened
                onActivated: {
                    for (let i = 0; i < menuBar.count; ++i) {
                        const title = menuBar.itemAt(i);
                        if (title.menu === quenlithMenu)
                            title.triggered();
                    }
                }
            }

            Action {
                text: window.applicationMenu.openTitle
                onTriggered: window.applicationMenu.openMainWindow()
            }
            MenuItem {
                id: panelItem

                text: window.applicationMenu.panelTitle
                onTriggered: window.applicationMenu.openPanel()
            }
            Action {
                text: window.applicationMenu.translationTitle
                onTriggered: window.applicationMenu.toggleTranslation()
            }
            MenuSeparator {}
            Action {
                text: window.applicationMenu.hideTitle
                shortcut: window.applicationMenu.hideShortcut
                onTriggered: window.applicationMenu.hideMainWindow()
            }
            MenuSeparator {}
            Action {
                text: window.applicationMenu.checkForUpdatesTitle
                onTriggered: window.applicationMenu.checkForUpdates()
            }
            Action {
                text: window.applicationMenu.quitTitle
                shortcut: window.applicationMenu.quitShortcut
                onTriggered: window.applicationMenu.quit()
            }
        }
    }

    Loader {
        objectName: "mainWindowContent"
        anchors.fill: parent
        Component.onCompleted: {
            if (window.contentSource.toString() !== "")
                setSource(window.contentSource, {
                    "model": window.contentModel
                });
        }
    }
}
