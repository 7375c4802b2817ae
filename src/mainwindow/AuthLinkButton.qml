import QtQuick
import Quenlith

// A plain text button: mono 9, underlined while it can be pressed.
Text {
    id: link

    property string label
    property bool available: true
    property color availableColor: Theme.text

    signal activated

    text: label
    enabled: available
    font.family: Fonts.monospacedFamily
    font.pixelSize: 9
    font.underline: available
    color: available ? availableColor : Theme.faint
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: {
        if (link.available)
            link.activated();
    }

    MouseArea {
        anchors.fill: parent
        onClicked: link.activated()
    }
}
