import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The profile page: who is signed in, the display name and the picture kept on this computer,
// the facts of this computer and the sign-out.
ColumnLayout {
    id: page

    required property MainWindowModel root
    readonly property ProfilePageModel profile: root.profilePage

    spacing: 18

    SectionHeader {
        Layout.fillWidth: true
        title: profile.title
        subtitle: profile.subtitle
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 18

        DashboardSurface {
            objectName: "identityCard"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            ColumnLayout {
                width: parent.width
                spacing: 20

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    AvatarButton {}

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 5

                        PageText {
                            objectName: "displayName"
                            Layout.fillWidth: true
                            text: profile.displayName
                            font.family: Fonts.roundedFamily
                            font.pixelSize: 22
                            font.weight: Font.DemiBold
                            color: Theme.text
                            // Free to take a second line: beside the picture and the sign-out
                            // button of a default-sized window the fallback name needs it.
                            wrapMode: Text.Wrap
                        }
                        PageText {
                            objectName: "identityEmail"
                            Layout.fillWidth: true
                            text: profile.email
                            font: Fonts.mono(10)
                            color: Theme.dim
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }

                    Item {
                        Layout.minimumWidth: 8
                    }

                    Item {
                        id: signOut

                        objectName: "signOutButton"
                        implicitWidth: signOutLabel.implicitWidth + 22
                        implicitHeight: 32
                        Accessible.role: Accessible.Button
                        Accessible.name: profile.signOutLabel
                        Accessible.onPressAction: profile.signOut()

                        PanelCardBorder {
                            anchors.fill: parent
                            radius: 7
                            filled: true
                            color: Qt.rgba(1, 1, 1, 0.045)
                        }
                        PanelCardBorder {
                            anchors.fill: parent
                            radius: 7
                            color: Qt.rgba(1, 1, 1, 0.1)
                        }
                        Text {
                            id: signOutLabel

                            anchors.centerIn: parent
                            text: profile.signOutLabel
                            font: Fonts.mono(8, Font.Bold)
                            color: Theme.dim
                            Accessible.ignored: true
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: profile.canSignOut
                            onClicked: profile.signOut()
                        }
                    }
                }

                FieldFrame {
                    caption: profile.nameCaption
                    fill: Qt.rgba(0, 0, 0, 0.22)
                    outline: Qt.alpha(Theme.border, 0.5)

                    TextInput {
                        id: nameInput

                        objectName: "profileNameInput"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: profile.profileName
                        font: Fonts.mono(11)
                        color: Theme.text
                        selectionColor: Qt.alpha(Theme.accent, 0.35)
                        clip: true
                        // Each edit goes straight to the setting; there is nothing to save.
                        onTextEdited: profile.profileName = text
                        Accessible.role: Accessible.EditableText
                        Accessible.name: profile.nameCaption
                        Accessible.description: profile.namePlaceholder

                        Text {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: nameInput.text.length === 0
                            text: profile.namePlaceholder
                            font: nameInput.font
                            color: Theme.faint
                            Accessible.ignored: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        z: -1
                        onPressed: nameInput.forceActiveFocus()
                    }
                    TextInputCursor {}
                }

                FieldFrame {
                    caption: profile.emailCaption
                    fill: Qt.rgba(0, 0, 0, 0.14)
                    outline: Qt.alpha(Theme.border, 0.35)

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 9

                        Text {
                            text: Symbols.glyph("checkmark.seal")
                            font: Symbols.font(11, Font.Medium)
                            color: Theme.accent
                            Accessible.ignored: true
                        }
                        PageText {
                            objectName: "emailField"
                            Layout.fillWidth: true
                            text: profile.email
                            font: Fonts.mono(11)
                            color: Theme.dim
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }

                PageText {
                    id: note

                    Layout.fillWidth: true
                    text: profile.storageNote
                    font: Fonts.mono(9)
                    color: Theme.faint
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: noteMetrics.height + 3

                    FontMetrics {
                        id: noteMetrics

                        font: note.font
                    }
                }
            }
        }

        DashboardSurface {
            objectName: "deviceCard"
            Layout.preferredWidth: 320
            Layout.alignment: Qt.AlignTop

            ColumnLayout {
                width: parent.width
                spacing: 16

                CardTitle {
                    symbol: "desktopcomputer"
                    title: profile.deviceTitle
                }
                DetailRow {
                    objectName: "computerRow"
                    Layout.fillWidth: true
                    caption: profile.computerCaption
                    value: profile.computerName
                }
                DetailRow {
                    Layout.fillWidth: true
                    caption: profile.versionCaption
                    value: profile.version
                }
                DetailRow {
                    objectName: "systemRow"
                    Layout.fillWidth: true
                    caption: profile.systemCaption
                    value: profile.systemVersion
                }
            }
        }
    }

    component PageText: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
    }

    // A field: its caption over a 42-high rounded frame that holds the children.
    component FieldFrame: ColumnLayout {
        id: field

        property string caption
        property color fill
        property color outline
        default property alias content: frame.data

        Layout.fillWidth: true
        spacing: 8

        PageText {
            text: field.caption
            font.family: Fonts.monospacedFamily
            font.pixelSize: 8
            font.weight: Font.Medium
            font.letterSpacing: 1.1
            color: Theme.faint
        }
        Item {
            id: frame

            Layout.fillWidth: true
            implicitHeight: 42

            PanelCardBorder {
                anchors.fill: parent
                radius: 8
                filled: true
                color: field.fill
            }
            PanelCardBorder {
                anchors.fill: parent
                radius: 8
                color: field.outline
            }
        }
    }

    // The picture, or the mark on the accent without one; hovering dims it under a pencil.
    component AvatarButton: Item {
        id: avatar

        readonly property bool hovered: avatarHover.hovered

        objectName: "avatarButton"
        implicitWidth: 76
        implicitHeight: 76
        Accessible.role: Accessible.Button
        Accessible.name: profile.avatarLabel
        Accessible.onPressAction: profile.chooseImage()
        ToolTip.visible: avatar.hovered
        ToolTip.text: profile.avatarLabel
        ToolTip.delay: 500

        ProfileAvatarImage {
            objectName: "avatarImage"
            anchors.fill: parent
            visible: profile.hasAvatar
            image: profile.avatar
            radius: 15
            Accessible.ignored: true
        }
        PanelCardBorder {
            anchors.fill: parent
            visible: !profile.hasAvatar
            radius: 15
            filled: true
            color: Theme.accent
        }
        ZorvGlyph {
            anchors.centerIn: parent
            visible: !profile.hasAvatar
            markWidth: 42
            color: Theme.bg
            Accessible.ignored: true
        }
        PanelCardBorder {
            anchors.fill: parent
            radius: 15
            filled: true
            color: Qt.rgba(0, 0, 0, 0.48)
            opacity: avatar.hovered ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 160
                    easing.type: Easing.OutQuad
                }
            }
        }
        Text {
            anchors.centerIn: parent
            text: Symbols.glyph("pencil")
            font: Symbols.font(18, Font.DemiBold)
            color: "white"
            opacity: avatar.hovered ? 1 : 0
            scale: avatar.hovered ? 1 : 0.00001
            Accessible.ignored: true

            Behavior on opacity {
                NumberAnimation {
                    duration: 160
                    easing.type: Easing.OutQuad
                }
            }
            Behavior on scale {
                NumberAnimation {
                    duration: 160
                    easing.type: Easing.OutQuad
                }
            }
        }
        PanelCardBorder {
            anchors.fill: parent
            radius: 15
            color: avatar.hovered ? Qt.alpha(Theme.accent, 0.9) : Qt.rgba(1, 1, 1, 0.1)

            Behavior on color {
                ColorAnimation {
                    duration: 160
                    easing.type: Easing.OutQuad
                }
            }
        }
        HoverHandler {
            id: avatarHover
        }
        MouseArea {
            anchors.fill: parent
            onClicked: profile.chooseImage()
        }
    }
}
