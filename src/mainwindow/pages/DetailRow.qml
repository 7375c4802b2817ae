import QtQuick
import Quenlith.Theme

// A caption and its value on one line, the value at the trailing edge.
Item {
    id: row

    property string caption
    property string value

    implicitWidth: captionText.implicitWidth + 8 + valueText.implicitWidth
    implicitHeight: Math.max(captionText.implicitHeight, valueText.implicitHeight)

    Text {
        id: captionText

        anchors.baseline: valueText.baseline
        text: row.caption
        font.family: Fonts.monospacedFamily
        font.pixelSize: 8
        font.weight: Font.Medium
        font.letterSpacing: 1.0
        color: Theme.faint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: valueText

        anchors.right: parent.right
        anchors.left: captionText.right
        anchors.leftMargin: 8
        horizontalAlignment: Text.AlignRight
        text: row.value
        font: Fonts.mono(9)
        color: Theme.dim
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
