import QtQuick

// A plain button that grows slightly under the pointer. Its label is the button's children, which
// read `effectiveHover` (hovered and not disabled) to choose their look.
Item {
    id: button

    property bool disabled: false
    // The visible text, for the accessibility tree.
    property string text
    default property alias label: body.data
    readonly property bool effectiveHover: hover.hovered && !disabled
    // 0 to 1 as the hover comes and goes, over the same ease as the scale: a label that changes
    // its look on hover blends by it, so only hover changes are animated.
    property real hoverProgress: effectiveHover ? 1 : 0

    signal activated

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height
    scale: effectiveHover ? 1.015 : 1

    Behavior on scale {
        NumberAnimation {
            duration: 120
            easing.type: Easing.OutQuad
        }
    }
    Behavior on hoverProgress {
        NumberAnimation {
            duration: 120
            easing.type: Easing.OutQuad
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.press()

    function press() {
        if (!disabled)
            activated();
    }

    Item {
        id: body
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
        enabled: !button.disabled
    }

    MouseArea {
        anchors.fill: parent
        enabled: !button.disabled
        onClicked: button.press()
    }
}
