import QtQuick
import Quenlith.Theme

// A card's caption: its symbol in the accent and its title.
Row {
    property string symbol
    property string title

    spacing: 9

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: Symbols.glyph(parent.symbol)
        font: Symbols.font(12, Font.Medium)
        color: Theme.accent
        Accessible.ignored: true
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.title
        font: Fonts.mono(10, Font.Bold)
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
