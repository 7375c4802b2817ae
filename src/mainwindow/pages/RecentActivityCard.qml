import QtQuick
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The newest three recorded sessions, or the sentence that stands for them before the first one.
DashboardSurface {
    id: card

    required property DashboardPageModel model

    objectName: "activityCard"

    ColumnLayout {
        width: parent.width
        spacing: 16

        CardTitle {
            symbol: "clock.arrow.circlepath"
            title: card.model.activityTitle
        }
        Text {
            objectName: "activityEmpty"
            Layout.fillWidth: true
            visible: card.model.activityRows.length === 0
            topPadding: 18
            bottomPadding: 18
            text: card.model.activityEmptyText
            font: Fonts.mono(10)
            color: Theme.dim
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Column {
            Layout.fillWidth: true
            visible: card.model.activityRows.length > 0

            Repeater {
                model: card.model.activityRows

                SessionActivityRow {
                    required property var modelData

                    width: parent.width
                    session: modelData
                }
            }
        }
    }
}
