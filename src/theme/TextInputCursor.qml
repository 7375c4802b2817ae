import QtQuick

// The I-beam over a text input: placed inside the input's frame, it sets the I-beam cursor while
// the pointer is over the frame and the arrow once it leaves. It takes no clicks.
HoverHandler {
    cursorShape: Qt.IBeamCursor
}
