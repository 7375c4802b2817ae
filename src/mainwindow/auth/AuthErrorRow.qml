import QtQuick
import Quenlith.Theme

// A failure in the user's words: the exclamation mark and the message, wrapped, on an accent card.
Item {
    id: row

    property string message

    implicitHeight: messageText.implicitHeight + 22

    PanelCardBorder {
        anchors.fill: parent
        radius: 8
        filled: true
        color: Qt.alpha(Theme.accent, 0.055)
    }
    PanelCardBorder {
        anchors.fill: parent
        radius: 8
        color: Qt.alpha(Theme.accent, 0.32)
    }
    Text {
        id: mark

        x: 11
        y: 11
        text: Symbols.glyph("exclamationmark")
        font: Symbols.font(10, Font.Bold)
        color: Theme.accent
        Accessible.ignored: true
    }
    Text {
        id: messageText

        objectName: "errorMessage"
        anchors.left: mark.right
        anchors.leftMargin: 9
        anchors.right: parent.right
        anchors.rightMargin: 11
        y: 11
        text: row.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Fonts.mono(9)
        color: Theme.accent
        lineHeightMode: Text.FixedHeight
        lineHeight: messageMetrics.height + 3
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        FontMetrics {
            id: messageMetrics

            font: messageText.font
        }
    }
}
