import QtQuick
import Quenlith.MainWindow

// The main window's root: the drawn backdrop behind one of three screens, chosen by the model from
// the account's state. Whatever is not shown is not loaded, so it draws and runs nothing.
Item {
    id: mainWindowView

    required property MainWindowModel model

    implicitWidth: 860
    implicitHeight: 580

    // A hidden or minimised window draws nothing and runs no timer.
    Binding {
        target: mainWindowView.model
        property: "shown"
        value: mainWindowView.Window.visibility !== Window.Hidden && mainWindowView.Window.visibility !== Window.Minimized
    }

    DashboardBackground {
        anchors.fill: parent
        Accessible.ignored: true
    }

    Loader {
        id: screen

        anchors.fill: parent
        sourceComponent: {
            switch (mainWindowView.model.screen) {
            case "loading":
                return loadingScreen;
            case "signIn":
                return signInScreen;
            default:
                return dashboardScreen;
            }
        }
    }

    // Over every screen's top-right corner; it draws nothing while no update is announced.
    UpdateBanner {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 18
        root: mainWindowView.model
    }

    Component {
        id: loadingScreen

        AuthSessionLoadingView {
            model: mainWindowView.model
        }
    }
    Component {
        id: signInScreen

        AuthView {
            model: mainWindowView.model.authView
        }
    }
    Component {
        id: dashboardScreen

        DashboardView {
            model: mainWindowView.model
        }
    }
}
