import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quenlith.Theme
import Quenlith.MainWindow

// The announcement of a new version over the window's top-right corner: the version with LATER
// and UPDATE. Only LATER moves it out (up and fading); the other ways of ending it are immediate,
// and a version announced by the update manager simply appears.
Item {
    id: banner

    required property MainWindowModel root
    readonly property UpdateBannerModel announcement: root.updateBanner
    // Set by LATER for the one removal that animates.
    property bool dismissing: false
    property real presence: announcement.shown ? 1 : 0

    objectName: "updateBanner"
    implicitWidth: 440
    implicitHeight: card.height
    // Hidden, it takes no clicks.
    visible: presence > 0
    Accessible.role: Accessible.Grouping
    Accessible.name: announcement.caption

    onPresenceChanged: {
        if (presence === 0)
            dismissing = false;
    }

    Behavior on presence {
        enabled: banner.dismissing

        NumberAnimation {
            duration: 180
            easing.type: Easing.OutQuad
        }
    }

    // Made only while the banner shows, and never for the software scene graph, which draws no
    // shader effect: the effect's first use opens an OpenGL context, which loads the whole driver.
    Loader {
        anchors.fill: card
        active: banner.visible && GraphicsInfo.api !== GraphicsInfo.Software
        Accessible.ignored: true

        sourceComponent: DropShadow {
            source: background
            color: Qt.rgba(0, 0, 0, 0.34)
            radius: 22
            samples: 45
            horizontalOffset: 0
            verticalOffset: 12
            transparentBorder: true
            opacity: card.opacity
        }
    }

    Item {
        id: card

        width: 440
        height: row.implicitHeight + 24
        // Out of sight above the corner, including the 18 the window leaves above it.
        y: -(1 - banner.presence) * (height + 18)
        opacity: banner.presence

        PanelCardBorder {
            id: background

            anchors.fill: parent
            radius: 14
            filled: true
            color: Qt.rgba(0.055, 0.052, 0.055, 0.98)
        }
        // The filled card takes every press, hover and wheel turn on it: nothing under it (the
        // sign-in screen's language switch, a page) is reached through it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
        PanelCardBorder {
            anchors.fill: parent
            radius: 14
            color: Qt.rgba(1, 1, 1, 0.11)
        }

        RowLayout {
            id: row

            anchors.fill: parent
            anchors.margins: 12
            spacing: 12

            Item {
                implicitWidth: 38
                implicitHeight: 38
                Accessible.ignored: true

                PanelCardBorder {
                    anchors.fill: parent
                    radius: 9
                    filled: true
                    color: Qt.alpha(Theme.accent, 0.12)
                }
                Text {
                    anchors.centerIn: parent
                    text: Symbols.glyph("arrow.down.to.line.compact")
                    font: Symbols.font(14, Font.DemiBold)
                    color: Theme.accent
                }
            }

            ColumnLayout {
                spacing: 3

                Text {
                    text: announcement.caption
                    font.family: Fonts.monospacedFamily
                    font.pixelSize: 8
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                    color: Theme.faint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "updateVersionLine"
                    text: announcement.versionLine
                    font: Fonts.mono(11, Font.Bold)
                    color: Theme.text
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }

            Item {
                id: later

                objectName: "updateLaterButton"
                implicitWidth: laterLabel.implicitWidth + 16
                implicitHeight: 32
                Accessible.role: Accessible.Button
                Accessible.name: announcement.laterLabel
                Accessible.onPressAction: banner.dismiss()

                Text {
                    id: laterLabel

                    anchors.centerIn: parent
                    text: announcement.laterLabel
                    font: Fonts.mono(8, Font.Bold)
                    color: Theme.dim
                    opacity: laterArea.pressed ? 0.58 : 1
                    Accessible.ignored: true
                }
                MouseArea {
                    id: laterArea

                    anchors.fill: parent
                    onClicked: banner.dismiss()
                }
            }

            Item {
                id: update

                objectName: "updateNowButton"
                implicitWidth: updateLabel.implicitWidth + 24
                implicitHeight: 32
                scale: updateArea.pressed ? 0.97 : 1
                Accessible.role: Accessible.Button
                Accessible.name: announcement.updateLabel
                Accessible.onPressAction: announcement.update()

                Behavior on scale {
                    NumberAnimation {
                        duration: 120
                        easing.type: Easing.OutQuad
                    }
                }

                PanelCardBorder {
                    anchors.fill: parent
                    radius: 8
                    filled: true
                    color: Theme.accent
                }
                Text {
                    id: updateLabel

                    anchors.centerIn: parent
                    text: announcement.updateLabel
                    font: Fonts.mono(8, Font.Bold)
                    color: Theme.bg
                    Accessible.ignored: true
                }
                MouseArea {
                    id: updateArea

                    anchors.fill: parent
                    onClicked: announcement.update()
                }
            }
        }
    }

    function dismiss() {
        banner.dismissing = true;
        announcement.later();
    }
}
