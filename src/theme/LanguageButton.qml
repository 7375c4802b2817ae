import QtQuick
import Quenlith.Theme

// One button of the interface-language switch: the flag and the code on a fill that takes the
// accent while selected. Each window sizes it to its own scale; what it says, whether it is
// selected and what a press does come from the window's model.
Item {
    id: button

    // An entry of the model's languageButtons: "code", "tooltip" and "language".
    required property var modelData
    property bool selected: false
    // The width around the flag and the code; a layout may set the width instead.
    property real padding: 18
    property real radius: 6
    property color idleFill: "transparent"
    // The edge drawn around an unselected button; none while transparent.
    property color idleEdge: "transparent"
    property real spacing: 6
    property real flagWidth: 18
    property int fontSize: 9
    property int easeDuration: 150
    // Whether the code's colour eases with the fill's.
    property bool easesCode: true
    // The tooltip as the accessible description too, where the window shows one.
    property bool describes: true
    readonly property alias hovered: hover.hovered
    property alias hoverCursor: hover.cursorShape

    signal chosen(string code)

    objectName: "language" + modelData.code
    implicitWidth: label.width + padding
    Accessible.role: Accessible.Button
    Accessible.name: modelData.code
    Accessible.description: describes ? modelData.tooltip : ""
    Accessible.onPressAction: button.chosen(modelData.code)

    PanelCardBorder {
        objectName: "fill"
        anchors.fill: parent
        radius: button.radius
        filled: true
        color: button.selected ? Theme.accent : button.idleFill
        Behavior on color {
            ColorAnimation {
                duration: button.easeDuration
                easing.type: Easing.OutQuad
            }
        }
    }
    PanelCardBorder {
        visible: button.idleEdge.a > 0
        anchors.fill: parent
        radius: button.radius
        color: button.selected ? "transparent" : button.idleEdge
    }
    Row {
        id: label

        anchors.centerIn: parent
        spacing: button.spacing

        LanguageFlag {
            anchors.verticalCenter: parent.verticalCenter
            language: button.modelData.language
            markWidth: button.flagWidth
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.modelData.code
            font: Fonts.mono(button.fontSize, Font.Bold)
            color: button.selected ? Theme.bg : Theme.dim
            Behavior on color {
                enabled: button.easesCode
                ColorAnimation {
                    duration: button.easeDuration
                    easing.type: Easing.OutQuad
                }
            }
        }
    }
    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.chosen(button.modelData.code)
    }
}
