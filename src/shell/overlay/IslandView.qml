import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quenlith.Theme
import Quenlith.Shell

// The island: the card with the status mark, waveform, session time, status text, chips and
// transcript line, and the collapse button below it; collapsed, only the button. It fills the
// panel that hosts it and keeps its content at the bottom edge. Texts, rules and actions come from
// the island model, which the overlay makes for each island window and hands over as `model`.
Item {
    id: view

    required property AppState state
    required property IslandModel model
    // False without a compositing manager: the card is drawn opaque instead of translucent.
    property bool compositing: true

    readonly property bool collapsed: model.collapsed
    readonly property real cardOpacity: compositing ? 0.9 : 1

    implicitWidth: 520
    implicitHeight: 124
    clip: true

    Binding {
        target: view.model
        property: "shown"
        value: view.visible && view.Window.window !== null && view.Window.visibility !== Window.Hidden
               && view.Window.visibility !== Window.Minimized
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        spacing: 4

        Item {
            id: panel
            objectName: "islandPanel"
            width: parent.width
            height: 94
            opacity: view.collapsed ? 0 : 1
            visible: opacity > 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 180
                    easing.type: Easing.OutQuad
                }
            }

            // The card is as high as its rows and its padding (14 pt left and right, 11 pt top and
            // bottom), centred in the 94-pt slot: the slot's height is a frame around the card,
            // not the card's own.
            Item {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: rows.height + 22

                PanelCardBorder {
                    objectName: "islandCard"
                    anchors.fill: parent
                    radius: 18
                    color: Qt.rgba(0, 0, 0, view.cardOpacity)
                    filled: true
                }
                PanelCardBorder {
                    anchors.fill: parent
                    radius: 18
                    color: Theme.border
                }
            }

            Column {
                id: rows
                objectName: "islandRows"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28
                spacing: 7

                Row {
                    id: topRow
                    width: parent.width
                    height: 28
                    spacing: 10

                    ZorvStatusView {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        markWidth: 20
                        status: view.state.status
                        Accessible.ignored: true
                    }

                    WaveformView {
                        id: waveform
                        objectName: "waveform"
                        anchors.verticalCenter: parent.verticalCenter
                        height: 28
                        width: Math.max(0, topRow.width - fixedItems.width - 7 * topRow.spacing - 20)
                        meter: view.state.meter
                    }

                    Text {
                        objectName: "sessionTime"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 46
                        horizontalAlignment: Text.AlignRight
                        text: view.model.timer.text
                        font: Fonts.mono(9, Font.DemiBold)
                        color: Theme.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: view.model.timer.accessibleName
                        Accessible.description: text
                    }

                    Text {
                        objectName: "statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 76
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideRight
                        text: view.state.statusLabel
                        font: Fonts.mono(9, Font.DemiBold)
                        color: view.model.statusBright ? Theme.text : Theme.dim
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    IslandChip {
                        id: dimChip
                        objectName: "dimmingChip"
                        tooltipControl: view.model.tooltip
                        anchors.verticalCenter: parent.verticalCenter
                        width: dimLabel.implicitWidth + 14
                        height: 26
                        tooltip: view.model.dimmingTooltip
                        accessibleName: view.model.dimmingAccessibleName
                        accessibleValue: view.model.dimmingAccessibleValue
                        toggle: true
                        on: view.model.dimmingOn
                        onActivated: view.model.toggleDimming()

                        Row {
                            id: dimLabel
                            anchors.centerIn: parent
                            spacing: 4
                            property color tint: view.model.dimmingOn ? Theme.accent : Theme.dim

                            // The vignette fades over the same 0.2 s.
                            Behavior on tint {
                                ColorAnimation {
                                    duration: 200
                                    easing.type: Easing.OutQuad
                                }
                            }

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Symbols.glyph(view.model.dimmingSymbol)
                                font: Symbols.font(12, Font.DemiBold)
                                color: dimLabel.tint
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: view.model.dimmingCaption
                                font: Fonts.mono(8, Font.DemiBold)
                                color: dimLabel.tint
                            }
                        }
                    }

                    IslandChip {
                        id: sourceChip
                        objectName: "sourceChip"
                        tooltipControl: view.model.tooltip
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 26
                        disabled: !view.model.sourceChipEnabled
                        tooltip: view.model.sourceTooltip
                        accessibleName: view.model.sourceAccessibleName
                        accessibleValue: view.model.sourceAccessibleValue
                        toggle: true
                        on: !view.model.sourceMuted
                        onActivated: view.model.toggleSourceMuted()

                        Text {
                            anchors.centerIn: parent
                            text: Symbols.glyph("waveform")
                            font: Symbols.font(11, Font.DemiBold)
                            color: view.model.sourceMuted ? Theme.accent : Theme.text
                        }
                        Rectangle {
                            objectName: "sourceStrike"
                            anchors.centerIn: parent
                            width: 15
                            height: 1.5
                            radius: 0.75
                            rotation: -45
                            color: Theme.accent
                            visible: view.model.sourceMuted
                        }
                    }

                    IslandChip {
                        id: volumeChip
                        objectName: "volumeChip"
                        tooltipControl: view.model.tooltip
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 26
                        tooltip: view.model.volume.tooltip
                        accessibleName: view.model.volume.accessibleName
                        accessibleValue: view.model.volume.accessibleValue
                        onActivated: view.model.volume.toggle()
                        onPointerEntered: view.model.volume.pointerEntered()
                        onPointerLeft: view.model.volume.pointerLeft()

                        Text {
                            anchors.centerIn: parent
                            text: Symbols.glyph(view.model.volume.speakerIcon)
                            font: Symbols.font(11, Font.DemiBold)
                            color: view.model.volume.audible ? Theme.text : Theme.dim
                        }
                    }

                    IslandChip {
                        objectName: "stopChip"
                        tooltipControl: view.model.tooltip
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 26
                        tooltip: view.model.stopText
                        accessibleName: view.model.stopText
                        onActivated: view.model.stop()

                        Text {
                            anchors.centerIn: parent
                            text: Symbols.glyph("stop.fill")
                            font: Symbols.font(10, Font.Bold)
                            color: Theme.text
                        }
                    }
                }

                Text {
                    objectName: "transcript"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideLeft
                    maximumLineCount: 1
                    text: view.model.transcriptText
                    font: Fonts.mono(9)
                    color: Theme.dim
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Item {
            id: collapseButton
            objectName: "collapseButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 20

            // The tooltip follows the button's state while the pointer rests on it.
            readonly property string tooltip: view.model.collapseTooltip
            onTooltipChanged: view.model.tooltip.updateText(collapseButton, tooltip)

            Accessible.role: Accessible.Button
            Accessible.name: view.model.collapseAccessibleName
            Accessible.description: view.model.collapseTooltip
            Accessible.onPressAction: view.model.toggleCollapsed()

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Qt.rgba(0, 0, 0, view.cardOpacity)
                border.width: 1
                border.color: Theme.border
            }
            Text {
                anchors.centerIn: parent
                text: Symbols.glyph(view.model.collapseSymbol)
                font: Symbols.font(10, Font.Bold)
                color: Theme.dim
            }
            HoverHandler {
                onHoveredChanged: hovered ? view.model.tooltip.pointerEntered(collapseButton, collapseButton.tooltip)
                                          : view.model.tooltip.pointerLeft(collapseButton)
            }
            MouseArea {
                anchors.fill: parent
                onPressed: view.model.tooltip.dismiss()
                onClicked: view.model.toggleCollapsed()
            }
        }
    }

    // The widths of the top row's fixed items, so the waveform takes what is left.
    QtObject {
        id: fixedItems
        readonly property real width: 46 + 76 + dimChip.width + 3 * 28
    }

    IslandTooltipWindow {
        control: view.model.tooltip
        compositing: view.compositing
        transientParent: view.Window.window
        shown: view.model.shown
    }

    VolumePopover {
        control: view.model.volume
        anchorItem: volumeChip
        compositing: view.compositing
        transientParent: view.Window.window
        visible: view.model.volume.isPresented && view.model.shown && !view.collapsed
    }
}
