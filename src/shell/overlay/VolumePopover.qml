import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quenlith.Theme
import Quenlith.Shell

// The volume chip's popover: a small frameless window above the chip, its arrow on the bottom edge
// pointing at the chip's centre, with the speaker symbol, the slider and the percentage.
Window {
    id: popover

    required property VolumeHoverControl control
    // The chip it belongs to; the popover places itself above it.
    required property Item anchorItem
    property bool compositing: true

    readonly property int arrowHeight: 6
    readonly property point anchorPoint: {
        // Re-evaluated whenever the popover opens, so a moved island places it anew.
        void (visible);
        return anchorItem ? anchorItem.mapToGlobal(anchorItem.width / 2, 0) : Qt.point(0, 0);
    }

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: content.implicitWidth
    height: content.implicitHeight + arrowHeight
    x: anchorPoint.x - width / 2
    y: anchorPoint.y - height - 2

    Item {
        id: content
        objectName: "volumePopoverContent"
        implicitWidth: row.implicitWidth + 24
        implicitHeight: row.implicitHeight + 20
        width: implicitWidth
        height: implicitHeight

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Qt.rgba(0, 0, 0, popover.compositing ? 0.96 : 1)
        }
        // The arrow: a square turned by 45 degrees, half of it below the body.
        Rectangle {
            width: popover.arrowHeight * 1.6
            height: width
            rotation: 45
            x: (parent.width - width) / 2
            y: parent.height - height / 2 - 1
            color: Qt.rgba(0, 0, 0, popover.compositing ? 0.96 : 1)
            z: -1
        }

        Row {
            id: row
            x: 12
            y: 10
            spacing: 10

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Symbols.glyph("speaker.fill")
                font: Symbols.font(10, Font.DemiBold)
                color: Theme.dim
                Accessible.ignored: true
            }

            Slider {
                id: slider
                objectName: "volumeSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: 118
                height: 16
                from: 0
                to: 1
                live: true
                value: popover.control.volume
                onMoved: popover.control.volume = value
                Accessible.name: popover.control.accessibleName

                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + (slider.availableHeight - height) / 2
                    width: slider.availableWidth
                    height: 3
                    radius: 1.5
                    color: Theme.border

                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: parent.radius
                        color: Theme.accent
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + (slider.availableHeight - height) / 2
                    width: 12
                    height: 12
                    radius: 6
                    color: Theme.text
                }
            }

            Text {
                objectName: "volumePercent"
                anchors.verticalCenter: parent.verticalCenter
                width: 34
                horizontalAlignment: Text.AlignRight
                text: popover.control.percentText
                font: Fonts.mono(9, Font.DemiBold)
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        HoverHandler {
            onHoveredChanged: hovered ? popover.control.pointerEntered() : popover.control.pointerLeft()
        }
    }
}
