import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The dashboard's first page: what the engine is doing, the plan, the three figures and the latest
// sessions. Every text and figure is the page model's; this file only lays them out.
ColumnLayout {
    id: page

    required property MainWindowModel root
    readonly property OverviewModel overview: root.overviewPage

    spacing: 18

    SectionHeader {
        Layout.fillWidth: true
        title: overview.title
        subtitle: overview.subtitle
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 18

        DashboardSurface {
            id: statusCard

            objectName: "statusCard"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 196
            Layout.alignment: Qt.AlignTop

            RowLayout {
                width: parent.width
                height: parent.height
                spacing: 20

                Item {
                    Layout.preferredWidth: 112
                    Layout.preferredHeight: 132
                    Accessible.ignored: true

                    PanelCardBorder {
                        anchors.fill: parent
                        radius: 18
                        filled: true
                        color: Qt.alpha(Theme.accent, 0.08)
                    }
                    ZorvStatusView {
                        anchors.centerIn: parent
                        width: 64
                        height: 64
                        markWidth: 64
                        status: overview.status
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.max(headline.implicitWidth, hint.implicitWidth, pairs.implicitWidth)
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 12

                    Text {
                        id: headline

                        objectName: "headline"
                        Layout.fillWidth: true
                        text: overview.headline
                        font: Fonts.rounded(23, Font.DemiBold)
                        color: Theme.text
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        id: hint

                        Layout.fillWidth: true
                        text: overview.hint
                        font: Fonts.mono(11)
                        color: Theme.dim
                        wrapMode: Text.WordWrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: hintMetrics.height + 4
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        FontMetrics {
                            id: hintMetrics

                            font: hint.font
                        }
                    }
                    Row {
                        id: pairs

                        spacing: 16

                        // A pair is as wide as its caption unless told otherwise, which would cut
                        // the value short.
                        InfoPair {
                            objectName: "sourcePair"
                            width: Math.max(implicitWidth, Math.ceil(sourceMetrics.advanceWidth))
                            anchors.verticalCenter: parent.verticalCenter
                            caption: overview.sourceCaption
                            value: overview.sourceName

                            TextMetrics {
                                id: sourceMetrics

                                font: Fonts.mono(9, Font.Bold)
                                text: overview.sourceName
                            }
                        }
                        InfoPair {
                            objectName: "languagePair"
                            width: Math.max(implicitWidth, Math.ceil(languageMetrics.advanceWidth))
                            anchors.verticalCenter: parent.verticalCenter
                            caption: overview.languageCaption
                            value: overview.languageRoute

                            TextMetrics {
                                id: languageMetrics

                                font: Fonts.mono(9, Font.Bold)
                                text: overview.languageRoute
                            }
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }

        DashboardSurface {
            id: planCard

            objectName: "planCard"
            Layout.preferredWidth: 270
            Layout.preferredHeight: 196
            Layout.alignment: Qt.AlignTop

            ColumnLayout {
                width: parent.width
                height: parent.height
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true

                    Text {
                        text: overview.planCaption
                        font.family: Fonts.monospacedFamily
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        font.letterSpacing: 1.2
                        color: Theme.faint
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Item {
                        implicitWidth: badge.implicitWidth + 16
                        implicitHeight: badge.implicitHeight + 10

                        PanelCardBorder {
                            anchors.fill: parent
                            radius: 5
                            filled: true
                            color: Theme.accent
                            Accessible.ignored: true
                        }
                        Text {
                            id: badge

                            anchors.centerIn: parent
                            text: overview.planName
                            font: Fonts.mono(9, Font.Bold)
                            color: Theme.bg
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
                Text {
                    objectName: "planLine"
                    text: overview.planLine
                    font: Fonts.rounded(22, Font.DemiBold)
                    color: Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    Layout.topMargin: 6
                    text: overview.planAllowance
                    font: Fonts.mono(9)
                    color: Theme.dim
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    Layout.fillHeight: true
                }
                AbstractButton {
                    id: viewPlans

                    objectName: "viewPlansButton"
                    text: overview.viewPlansLabel
                    padding: 0
                    background: null
                    contentItem: Text {
                        text: viewPlans.text
                        font: Fonts.mono(9, Font.Bold)
                        color: Theme.accent
                        opacity: viewPlans.pressed ? 0.7 : 1
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: page.root.viewPlans()
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        DashboardSurface {
            Layout.fillWidth: true
            Layout.preferredWidth: 1

            MetricCard {
                objectName: "translationTime"
                width: parent.width
                symbol: "waveform"
                caption: overview.translationTimeCaption
                value: overview.usageTime
            }
        }
        DashboardSurface {
            Layout.fillWidth: true
            Layout.preferredWidth: 1

            MetricCard {
                objectName: "completedSessions"
                width: parent.width
                symbol: "checkmark.square"
                caption: overview.sessionsCaption
                value: overview.completedSessions
            }
        }
        DashboardSurface {
            Layout.fillWidth: true
            Layout.preferredWidth: 1

            MetricCard {
                objectName: "lastSession"
                width: parent.width
                symbol: "clock"
                caption: overview.lastSessionCaption
                value: overview.lastSession
            }
        }
    }

    RecentActivityCard {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        model: overview
    }
}
