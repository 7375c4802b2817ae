import QtQuick
import QtQuick.Window
import Quenlith.Theme
import Quenlith.Shell

// One tooltip of the island, in a small window of its own so that it can leave the island's
// window: the text whole on a dark plate, where the tooltip controller places it.
Window {
    id: tip
    objectName: "islandTooltip"

    required property IslandTooltip control
    property bool compositing: true
    // False while the island's own window is not on screen.
    property bool shown: true

    readonly property point at: {
        if (!control)
            return Qt.point(0, 0);
        // Placed anew for every control and text, and again when it shows: the control may have
        // moved in the meantime, as the island's row settles or its status text changes width.
        void (control.control);
        void (control.text);
        void (control.isPresented);
        return control.placement(Qt.size(width, height));
    }

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowTransparentForInput
    color: "transparent"
    width: Math.ceil(label.implicitWidth) + 16
    height: Math.ceil(label.implicitHeight) + 8
    x: at.x
    y: at.y
    visible: control !== null && control.isPresented && shown

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Qt.rgba(0, 0, 0, tip.compositing ? 0.92 : 1)
        border.width: 1
        border.color: Theme.border
    }

    Text {
        id: label
        objectName: "tooltipText"
        anchors.centerIn: parent
        text: tip.control ? tip.control.text : ""
        textFormat: Text.PlainText
        font: Fonts.mono(10)
        color: Theme.text
        Accessible.role: Accessible.ToolTip
        Accessible.name: text
    }
}
