import QtQuick
import Quenlith.Theme

// A plain text button: mono 9, in `Theme.text` and underlined while it is offered. A button that is
// offered but not available (an account call runs) keeps its look and only takes no clicks.
Text {
    id: link

    property string label
    property bool offered: true
    property bool available: offered

    signal activated

    text: label
    enabled: available
    font.family: Fonts.monospacedFamily
    font.pixelSize: 9
    font.underline: offered
    color: offered ? Theme.text : Theme.faint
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
