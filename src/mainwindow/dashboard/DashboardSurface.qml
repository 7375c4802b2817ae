import QtQuick
import Quenlith.Theme

// The dashboard's card: the content padded 20 on a rounded dark fill under a faint outline, an
// accent outline when `accented`.
Item {
    id: surface

    property bool accented: false
    default property alias content: body.data

    implicitWidth: body.childrenRect.width + 40
    implicitHeight: body.childrenRect.height + 40

    PanelCardBorder {
        anchors.fill: parent
        radius: 14
        filled: true
        color: Qt.rgba(0.055, 0.055, 0.055, 0.96)
    }
    PanelCardBorder {
        anchors.fill: parent
        radius: 14
        color: surface.accented ? Qt.alpha(Theme.accent, 0.62) : Qt.rgba(1, 1, 1, 0.1)
    }
    Item {
        id: body

        anchors.fill: parent
        anchors.margins: 20
    }
}
