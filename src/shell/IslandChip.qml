import QtQuick
import QtQuick.Controls
import Quenlith 1.0

// One chip of the island: the shared rounded frame, a plain button's click, the tooltip under the
// pointer, and the accessible name, description (the tooltip) and value the island gives it.
Item {
    id: chip

    property string tooltip
    property string accessibleName
    // Qt Quick 6.4 gives a button no accessible value text: the text is kept here, and a chip that
    // switches something on and off also reports it as its checked state.
    property string accessibleValue
    property bool toggle: false
    property bool on: false
    property bool disabled: false
    readonly property bool hovered: hover.hovered
    default property alias label: body.data

    signal activated
    signal pointerEntered
    signal pointerLeft

    implicitHeight: 26
    opacity: disabled ? 0.35 : 1

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: tooltip
    Accessible.checkable: toggle
    Accessible.checked: toggle && on
    Accessible.onPressAction: chip.press()

    function press() {
        if (!disabled)
            activated();
    }

    PanelCardBorder {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(1, 1, 1, 0.055)
        filled: true
    }
    PanelCardBorder {
        anchors.fill: parent
        radius: 7
        color: Theme.border
    }

    Item {
        id: body
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
        onHoveredChanged: hovered ? chip.pointerEntered() : chip.pointerLeft()
    }

    MouseArea {
        anchors.fill: parent
        enabled: !chip.disabled
        onClicked: chip.press()
    }

    ToolTip.visible: hover.hovered && tooltip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tooltip
}
