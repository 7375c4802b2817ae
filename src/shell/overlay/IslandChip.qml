import QtQuick
import Quenlith.Theme
import Quenlith.Shell

// One chip of the island: the shared rounded frame, a plain button's click, the tooltip once the
// pointer rests on it, and the accessible name and value the island gives it.
Item {
    id: chip

    property string tooltip
    // Shows the tooltip in a window of its own, which may leave the island's small window.
    property IslandTooltip tooltipControl
    property string accessibleName
    // Qt 6.4 carries no accessible value of a button to AT-SPI (only sliders and the like have a
    // value interface, and it sends no attributes), so the value goes out as the description, where
    // a screen reader reads it after the name; a chip without a value describes itself by its
    // tooltip. A chip that switches something on and off also reports it as its checked state.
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
    Accessible.description: accessibleValue.length > 0 ? accessibleValue : tooltip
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
        onHoveredChanged: {
            if (hovered) {
                chip.pointerEntered();
                if (chip.tooltipControl)
                    chip.tooltipControl.pointerEntered(chip, chip.tooltip);
            } else {
                chip.pointerLeft();
                if (chip.tooltipControl)
                    chip.tooltipControl.pointerLeft(chip);
            }
        }
    }

    onTooltipChanged: {
        if (tooltipControl)
            tooltipControl.updateText(chip, tooltip);
    }

    MouseArea {
        anchors.fill: parent
        // A dimmed chip takes no clicks, but a press on it still puts its tooltip away.
        onPressed: {
            if (chip.tooltipControl)
                chip.tooltipControl.dismiss();
        }
        onClicked: chip.press()
    }
}
