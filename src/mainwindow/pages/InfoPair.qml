import QtQuick
import Quenlith.Theme

// A caption above its value.
Column {
    property string caption
    property string value

    spacing: 3

    Text {
        text: parent.caption
        font.family: Fonts.monospacedFamily
        font.pixelSize: 8
        font.weight: Font.Medium
        font.letterSpacing: 0.8
        color: Theme.faint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        text: parent.value
        font: Fonts.mono(9, Font.Bold)
        color: Theme.text
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
