import QtQuick
import QtQuick.Controls
import Quenlith.Theme

// The card's main button: full width, 46 high, the label on the accent (dimmed while its condition
// fails, when it takes no clicks), with a small spinner before the label while the account works.
Item {
    id: button

    property string label
    property real labelSize: 11
    property bool condition: false
    property bool busy: false

    signal activated

    implicitHeight: 46
    enabled: condition
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: {
        if (button.condition)
            button.activated();
    }

    PanelCardBorder {
        anchors.fill: parent
        radius: 9
        filled: true
        color: button.condition ? Theme.accent : Qt.alpha(Theme.accent, 0.36)
    }
    Row {
        anchors.centerIn: parent
        spacing: 9

        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.busy
            running: button.busy
            implicitWidth: 16
            implicitHeight: 16
            padding: 0
            palette.dark: Theme.bg
            palette.windowText: Theme.bg
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font: Fonts.mono(button.labelSize, Font.Bold)
            color: Theme.bg
            Accessible.ignored: true
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.activated()
    }
}
