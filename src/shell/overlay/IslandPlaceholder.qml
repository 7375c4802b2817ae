import QtQuick
import Quenlith.Theme

// The island window's content until the island view is built in: a card with the status text.
Item {
    id: root

    required property AppState state
    property bool compositing: true

    Rectangle {
        anchors.fill: parent
        radius: Math.min(height / 2, 22)
        color: "black"
        opacity: root.compositing ? 0.9 : 1.0
        border.color: Theme.border
        border.width: 1
    }

    Text {
        anchors.centerIn: parent
        text: root.state.statusLabel
        color: "white"
        font: Fonts.mono(11, Font.Medium)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
