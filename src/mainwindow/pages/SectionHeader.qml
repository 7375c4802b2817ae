import QtQuick
import Quenlith.Theme

// A page's header: its title over its subtitle.
Column {
    property string title
    property string subtitle

    spacing: 6
    bottomPadding: 4

    Text {
        width: parent.width
        text: parent.title
        font.family: Fonts.roundedFamily
        font.pixelSize: 30
        font.weight: Font.DemiBold
        color: Theme.text
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: parent.subtitle
        font: Fonts.mono(10)
        color: Theme.dim
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
