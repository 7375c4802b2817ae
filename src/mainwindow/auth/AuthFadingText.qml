import QtQuick

// A text that, changed by an animated action (the mode switch), cross-fades from its old words
// to the new ones; any other change shows at once.
Item {
    id: fading

    property string text
    // Set by the screen: whether a change now belongs to an animated action, and that action's
    // length in milliseconds.
    property bool animated
    property int duration
    property alias font: current.font
    property alias color: current.color
    property alias wrapMode: current.wrapMode
    property string shownText

    implicitHeight: current.implicitHeight
    Component.onCompleted: shownText = text
    onTextChanged: {
        crossFade.stop();
        if (fading.animated && shownText !== text) {
            leaving.text = shownText;
            crossFade.duration = fading.duration;
            crossFade.start();
        } else {
            leaving.opacity = 0;
            current.opacity = 1;
        }
        shownText = text;
    }

    Text {
        id: leaving

        objectName: "leavingText"
        width: parent.width
        opacity: 0
        visible: opacity > 0
        font: current.font
        color: current.color
        wrapMode: current.wrapMode
        Accessible.ignored: true
    }
    Text {
        id: current

        width: parent.width
        text: fading.text
        Accessible.ignored: true
    }
    ParallelAnimation {
        id: crossFade

        property int duration

        NumberAnimation {
            target: leaving
            property: "opacity"
            from: 1
            to: 0
            duration: crossFade.duration
            easing.type: Easing.OutQuad
        }
        NumberAnimation {
            target: current
            property: "opacity"
            from: 0
            to: 1
            duration: crossFade.duration
            easing.type: Easing.OutQuad
        }
    }
}
