import QtQuick
import Quenlith.Theme

// One recorded session: the waveform tile, source and duration over the languages, and when it ended;
// a hairline under it unless it is the last row shown.
Item {
    id: row

    property var session: ({})

    objectName: "activityRow"
    implicitHeight: 8 + 42 + 8 + (session.divider ? 1 : 0)

    Item {
        id: tile

        x: 0
        y: 8
        width: 42
        height: 42
        Accessible.ignored: true

        PanelCardBorder {
            anchors.fill: parent
            radius: 9
            filled: true
            color: Qt.alpha(Theme.accent, 0.12)
        }
        Text {
            anchors.centerIn: parent
            text: Symbols.glyph("waveform")
            // No size of its own: a symbol then takes the body text's, 13 points, regular.
            font: Symbols.font(13)
            color: Theme.accent
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: date.left
        anchors.rightMargin: 14
        anchors.verticalCenter: tile.verticalCenter
        spacing: 4

        Text {
            width: Math.min(implicitWidth, parent.width)
            text: row.session.title ?? ""
            font: Fonts.mono(10, Font.Bold)
            color: Theme.text
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            width: Math.min(implicitWidth, parent.width)
            text: row.session.route ?? ""
            font: Fonts.mono(9)
            color: Theme.dim
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Text {
        id: date

        anchors.right: parent.right
        anchors.verticalCenter: tile.verticalCenter
        text: row.session.date ?? ""
        font: Fonts.mono(9)
        color: Theme.faint
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "activityDivider"
        visible: row.session.divider === true
        x: 56
        y: 8 + 42 + 8
        width: parent.width - 56
        height: 1
        color: Qt.rgba(1, 1, 1, 0.07)
        Accessible.ignored: true
    }
}
