import QtQuick
import Quenlith

// The main window's root: the drawn backdrop behind one of three screens, chosen by the model from
// the account's state. Whatever is not shown is not loaded, so it draws and runs nothing.
Item {
    id: root

    required property MainWindowModel model

    implicitWidth: 860
    implicitHeight: 580

    // A hidden or minimised window draws nothing and runs no timer.
    Binding {
        target: root.model
        property: "shown"
        value: root.Window.visibility !== Window.Hidden && root.Window.visibility !== Window.Minimized
    }

    DashboardBackground {
        anchors.fill: parent
        Accessible.ignored: true
    }

    Loader {
        id: screen

        anchors.fill: parent
        sourceComponent: {
            switch (root.model.screen) {
            case "loading":
                return loadingScreen;
            case "signIn":
                return signInScreen;
            default:
                return dashboardScreen;
            }
        }
    }

    Component {
        id: loadingScreen

        AuthSessionLoadingView {
            model: root.model
        }
    }
    Component {
        id: signInScreen

        AuthView {
            model: root.model.authView
        }
    }
    Component {
        id: dashboardScreen

        DashboardView {
            model: root.model
        }
    }
}
