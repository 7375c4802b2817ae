import QtQuick
import Quenlith.Theme
import Quenlith.MainWindow

// Shown while the stored sign-in is being restored: the mark animated as for a connecting session,
// the brand and three dots, the same in both languages.
Item {
    id: loading

    required property MainWindowModel model

    Column {
        anchors.centerIn: parent
        spacing: 16

        ZorvStatusView {
            anchors.horizontalCenter: parent.horizontalCenter
            status: loading.model.loadingStatus
            markWidth: 52
            Accessible.ignored: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "QUENLITH"
            font.family: Fonts.monospacedFamily
            font.pixelSize: 12
            font.weight: Font.Bold
            font.letterSpacing: 1.6
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "•  •  •"
            font: Fonts.mono(9)
            color: Theme.faint
            Accessible.ignored: true
        }
    }
}
