import QtQuick
import Quenlith

// The control panel's window: a rounded card with a thin light border around the panel's view.
Window {
    id: panel

    required property AppState state
    required property SupabaseAuthManager auth
    required property ControlPanelController controller

    ControlPanelView {
        anchors.fill: parent
        state: panel.state
        auth: panel.auth
        controller: panel.controller
        cornerRadius: 14
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0.28, 0.28, 0.28, 1)
    }
}
