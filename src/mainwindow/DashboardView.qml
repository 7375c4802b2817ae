import QtQuick
import Quenlith

// The signed-in face of the main window: the sidebar and the page area.
Item {
    required property MainWindowModel model
}
