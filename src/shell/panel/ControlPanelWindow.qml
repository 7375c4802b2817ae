import QtQuick
import Quenlith.Theme
import Quenlith.Shell

// The control panel's window: the panel's view clipped to a rounded card of radius 14 with a thin
// light border, and the shadow under it.
Window {
    id: panel

    required property AppState state
    required property SupabaseAuthManager auth
    required property ControlPanelController controller

    PanelShadow {
        target: panel
        radius: 14
    }

    // Nothing shows behind the corners but the desktop, so there is no backdrop to paint over
    // them: under the software renderer the view's own rounded background makes the corners.
    PanelCard {
        objectName: "panelCard"
        anchors.fill: parent
        radius: 14
        backdrop: "transparent"

        ControlPanelView {
            width: panel.width
            height: panel.height
            state: panel.state
            auth: panel.auth
            controller: panel.controller
            cornerRadius: 14
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0.28, 0.28, 0.28, 1)
    }
}
