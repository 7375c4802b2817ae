import QtQuick
import Quenlith.Theme

// A figure tile: the symbol on a tinted square beside the caption over the value.
Item {
    id: metric

    property string symbol
    property string caption
    property string value

    implicitWidth: tile.width + 14 + texts.implicitWidth
    implicitHeight: Math.max(tile.height, texts.implicitHeight)

    Item {
        id: tile

        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        Accessible.ignored: true

        PanelCardBorder {
            anchors.fill: parent
            radius: 9
            filled: true
            color: Qt.alpha(Theme.accent, 0.08)
        }
        Text {
            anchors.centerIn: parent
            text: Symbols.glyph(metric.symbol)
            font: Symbols.font(17, Font.Medium)
            color: Theme.accent
        }
    }
    Column {
        id: texts

        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Text {
            width: parent.width
            text: metric.caption
            font.family: Fonts.monospacedFamily
            font.pixelSize: 8
            font.weight: Font.Medium
            font.letterSpacing: 0.9
            color: Theme.faint
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: metric.value
            font.family: Fonts.roundedFamily
            font.pixelSize: 19
            font.weight: Font.DemiBold
            color: Theme.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
