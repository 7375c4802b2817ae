import QtQuick
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The subscription page: the three plans side by side with the current one accented, and the
// footer note or the last plan change's failure.
ColumnLayout {
    id: page

    required property MainWindowModel root
    readonly property SubscriptionPageModel subscription: root.subscriptionPage

    spacing: 18

    SectionHeader {
        Layout.fillWidth: true
        title: subscription.title
        subtitle: subscription.subtitle
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        // A fixed count keeps the cards (and a button being pressed) while the list is rebuilt.
        Repeater {
            model: 3

            PlanCard {
                required property int index

                plan: subscription.plans[index]
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                onChosen: subscription.selectPlan(plan.id)
            }
        }
    }

    PageText {
        objectName: "planFooter"
        Layout.fillWidth: true
        text: subscription.footer
        font: Fonts.mono(9)
        color: subscription.footerIsError ? Qt.rgba(1.0, 0.38, 0.56, 1) : Theme.faint
        wrapMode: Text.Wrap
    }

    component PageText: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
    }

    // One plan: name and corner caption, price, allowance, the four features and the plan button.
    component PlanCard: DashboardSurface {
        id: card

        property var plan: ({})
        readonly property bool current: plan.current === true

        signal chosen

        objectName: "planCard-" + plan.id
        accented: current
        Layout.minimumHeight: 360

        ColumnLayout {
            width: parent.width
            height: Math.max(implicitHeight, 360 - 40)
            spacing: 16

            RowLayout {
                Layout.fillWidth: true

                PageText {
                    text: card.plan.name ?? ""
                    font.family: Fonts.roundedFamily
                    font.pixelSize: 26
                    font.weight: Font.Bold
                    color: card.current ? Theme.accent : Theme.text
                }
                Item {
                    Layout.fillWidth: true
                }
                PageText {
                    objectName: "planCorner"
                    text: card.plan.corner ?? ""
                    horizontalAlignment: Text.AlignRight
                    font: Fonts.mono(8, Font.Bold)
                    color: card.current ? Theme.accent : Theme.faint
                }
            }

            ColumnLayout {
                spacing: 5

                PageText {
                    text: card.plan.price ?? ""
                    font.family: Fonts.roundedFamily
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                PageText {
                    text: card.plan.allowance ?? ""
                    font: Fonts.mono(9)
                    color: Theme.dim
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(1, 1, 1, 0.09)
                Accessible.ignored: true
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 11

                Repeater {
                    model: card.plan.features ?? []

                    RowLayout {
                        required property string modelData

                        Layout.fillWidth: true
                        spacing: 9

                        PageText {
                            Layout.alignment: Qt.AlignTop
                            text: card.plan.mark ?? ""
                            font: Fonts.mono(9, Font.Bold)
                            color: card.current ? Theme.accent : Theme.faint
                        }
                        PageText {
                            Layout.fillWidth: true
                            text: parent.modelData
                            font: Fonts.mono(9)
                            color: Theme.dim
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 4
            }

            Item {
                id: button

                readonly property string label: card.plan.buttonLabel ?? ""
                readonly property bool live: card.plan.buttonEnabled === true

                objectName: "planButton-" + card.plan.id
                Layout.fillWidth: true
                implicitHeight: 34
                Accessible.role: Accessible.Button
                Accessible.name: label
                Accessible.onPressAction: {
                    if (button.live)
                        card.chosen();
                }

                PanelCardBorder {
                    anchors.fill: parent
                    radius: 7
                    filled: true
                    color: card.current ? Qt.rgba(1, 1, 1, 0.025) : Qt.alpha(Theme.accent, 0.12)
                }
                PanelCardBorder {
                    anchors.fill: parent
                    radius: 7
                    color: card.current ? Qt.rgba(1, 1, 1, 0.07) : Qt.alpha(Theme.accent, 0.48)
                }
                Text {
                    anchors.centerIn: parent
                    text: button.label
                    font: Fonts.mono(8, Font.Bold)
                    color: card.current ? Theme.faint : Theme.text
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: button.live
                    onClicked: card.chosen()
                }
            }
        }
    }
}
