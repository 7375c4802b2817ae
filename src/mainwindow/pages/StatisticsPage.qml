import QtQuick
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The dashboard's statistics: total time, sessions and status, the last twelve days as bars, and the
// latest sessions. Every text and figure is the page model's; this file only lays them out.
ColumnLayout {
    id: page

    required property MainWindowModel root
    readonly property StatisticsModel statistics: root.statisticsPage

    spacing: 18

    SectionHeader {
        Layout.fillWidth: true
        title: statistics.title
        subtitle: statistics.subtitle
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        DashboardSurface {
            Layout.fillWidth: true
            Layout.preferredWidth: 1

            MetricCard {
                objectName: "totalTime"
                width: parent.width
                symbol: "timer"
                caption: statistics.totalTimeCaption
                value: statistics.usageTime
            }
        }
        DashboardSurface {
            Layout.fillWidth: true
            Layout.preferredWidth: 1

            MetricCard {
                objectName: "sessions"
                width: parent.width
                symbol: "waveform.path"
                caption: statistics.sessionsCaption
                value: statistics.sessions
            }
        }
        DashboardSurface {
            Layout.fillWidth: true
            Layout.preferredWidth: 1

            MetricCard {
                objectName: "currentStatus"
                width: parent.width
                symbol: "dot.radiowaves.left.and.right"
                caption: statistics.statusCaption
                value: statistics.statusLabel
            }
        }
    }

    DashboardSurface {
        objectName: "chartCard"
        Layout.fillWidth: true
        Layout.preferredWidth: 1

        ColumnLayout {
            width: parent.width
            spacing: 20

            CardTitle {
                symbol: "chart.bar.xaxis"
                title: statistics.chartTitle
            }
            DailyUsageChart {
                id: chart

                objectName: "chart"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                seconds: statistics.chartSeconds
                labels: statistics.chartLabels
                Accessible.role: Accessible.Chart
                Accessible.name: statistics.chartSummary

                // One element per bar over its column, so that a screen reader can walk the days.
                Row {
                    anchors.fill: parent
                    spacing: chart.columnGap

                    Repeater {
                        model: statistics.chartBars

                        Item {
                            required property string modelData

                            width: (chart.width - chart.columnGap * (statistics.chartBars.length - 1))
                                   / statistics.chartBars.length
                            height: parent.height
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData
                        }
                    }
                }
            }
            Text {
                objectName: "chartCaption"
                Layout.fillWidth: true
                text: statistics.chartCaption
                font: Fonts.mono(9)
                color: Theme.faint
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    RecentActivityCard {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        model: statistics
    }
}
