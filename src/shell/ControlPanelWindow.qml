import QtQuick
import Quenlith

// The control panel's window: a rounded card with a thin light border.
Window {
    id: panel

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.bg
        border.width: 1
        border.color: Qt.rgba(0.28, 0.28, 0.28, 1)
    }
}
