import QtQuick
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The payments page: the table's column captions over its empty state. There is no data behind
// it, so it looks the same for every user.
ColumnLayout {
    id: page

    required property MainWindowModel root
    readonly property PaymentsPageModel payments: root.paymentsPage

    spacing: 18

    SectionHeader {
        Layout.fillWidth: true
        title: payments.title
        subtitle: payments.subtitle
    }

    DashboardSurface {
        objectName: "paymentsTable"
        Layout.fillWidth: true

        ColumnLayout {
            width: parent.width
            spacing: 0

            RowLayout {
                objectName: "paymentsColumns"
                Layout.fillWidth: true
                Layout.bottomMargin: 14

                Repeater {
                    model: payments.columns

                    PageText {
                        required property var modelData

                        // A column without a width takes what the others leave.
                        Layout.fillWidth: modelData.width === 0
                        Layout.preferredWidth: modelData.width === 0 ? -1 : modelData.width
                        Layout.maximumWidth: modelData.width === 0 ? Number.POSITIVE_INFINITY : modelData.width
                        text: modelData.caption
                        font.family: Fonts.monospacedFamily
                        font.pixelSize: 8
                        font.weight: Font.Medium
                        font.letterSpacing: 1
                        color: Theme.faint
                        elide: Text.ElideRight
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(1, 1, 1, 0.09)
                Accessible.ignored: true
            }

            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(250, empty.implicitHeight)

                ColumnLayout {
                    id: empty

                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 14

                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: Symbols.glyph(payments.emptySymbol)
                        font: Symbols.font(28, Font.Light)
                        color: Theme.faint
                        Accessible.ignored: true
                    }
                    PageText {
                        Layout.alignment: Qt.AlignHCenter
                        text: payments.emptyTitle
                        font.family: Fonts.roundedFamily
                        font.pixelSize: 19
                        font.weight: Font.DemiBold
                        color: Theme.text
                    }
                    PageText {
                        Layout.fillWidth: true
                        text: payments.emptyText
                        font: Fonts.mono(10)
                        color: Theme.dim
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    component PageText: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
    }
}
