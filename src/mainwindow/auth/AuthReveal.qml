import QtQuick
import QtQuick.Layouts

// A row of the form with the space above it, which an animated action (the mode switch, the
// consent box) fades and folds in or out while what lies below moves; any other change shows or
// hides it at once.
Item {
    id: reveal

    property bool shown
    // Set by the screen: whether a change now belongs to an animated action, and that action's
    // length in milliseconds.
    property bool animated
    property int duration
    property real gap
    property real progress: 0
    default property alias content: holder.data

    Layout.fillWidth: true
    implicitHeight: (gap + holder.height) * progress
    opacity: progress
    visible: progress > 0
    Component.onCompleted: progress = shown ? 1 : 0
    onShownChanged: {
        motion.stop();
        if (reveal.animated) {
            motion.to = shown ? 1 : 0;
            motion.duration = reveal.duration;
            motion.start();
        } else {
            progress = shown ? 1 : 0;
        }
    }

    NumberAnimation {
        id: motion

        target: reveal
        property: "progress"
        easing.type: Easing.OutQuad
    }
    Item {
        id: holder

        y: reveal.gap
        width: parent.width
        height: childrenRect.height
    }
}
