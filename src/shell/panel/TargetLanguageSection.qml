import QtQuick
import QtQuick.Controls.Basic
import Quenlith.Theme
import Quenlith.Shell

// The language section of the control panel: caption, the automatic source language, and the
// menu of target languages.
Column {
    id: section

    // What the section shows and does, made with the panel by its controller.
    required property TargetLanguageMenuModel model

    width: parent ? parent.width : 308
    spacing: 8

    Text {
        text: section.model.sectionTitle
        font.family: Fonts.monospacedFamily
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 1.5
        color: Theme.faint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Row {
        id: row
        width: section.width
        spacing: 8

        PanelCard {
            id: pill
            objectName: "sourceLanguage"
            width: pillRow.width + 24
            height: menuButton.height
            radius: 9
            color: Theme.border
            Accessible.role: Accessible.StaticText
            Accessible.name: section.model.sourceLabel

            fill: Qt.rgba(Theme.panel.r, Theme.panel.g, Theme.panel.b, 0.6)
            Row {
                id: pillRow
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.model.sourceFlag
                    font.family: "Noto Color Emoji"
                    font.pixelSize: 12
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.model.sourceLabel
                    font: Fonts.mono(11, Font.Normal)
                    color: Theme.dim
                }
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "→"
            font: Fonts.mono(12, Font.Bold)
            color: Theme.faint
            Accessible.ignored: true
        }

        PanelCard {
            id: menuButton
            objectName: "targetMenuButton"
            width: row.width - pill.width - arrowWidth.width - 2 * row.spacing
            // The tallest line of the label (the flag, the name or the chevron) and 10 above and below.
            height: Math.ceil(Math.max(targetFlag.implicitHeight, targetName.implicitHeight, chevron.implicitHeight)) + 20
            radius: 9
            color: Theme.border
            enabled: section.model.enabled
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: section.model.targetLabel
            Accessible.onPressAction: menu.open()

            TextMetrics {
                id: arrowWidth
                text: "→"
                font: Fonts.mono(12, Font.Bold)
            }
            fill: Qt.rgba(Theme.panel.r, Theme.panel.g, Theme.panel.b, 0.6)
            Text {
                id: targetFlag
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: section.model.targetFlag
                font.family: "Noto Color Emoji"
                font.pixelSize: 12
            }
            Text {
                id: targetName
                anchors.left: targetFlag.right
                anchors.leftMargin: 6
                anchors.right: chevron.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: section.model.targetLabel
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.mono(11, Font.DemiBold)
                color: Theme.text
            }
            Text {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "▾"
                font: Fonts.mono(9, Font.Normal)
                color: Theme.dim
                Accessible.ignored: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: menu.opened ? menu.close() : menu.popup(menuButton, 0, menuButton.height + 4)
            }

            Menu {
                id: menu
                objectName: "targetMenu"
                width: menuButton.width
                background: Rectangle {
                    implicitWidth: 180
                    color: Theme.panel
                    border.color: Theme.border
                    radius: 9
                }

                Instantiator {
                    model: section.model.items
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "language_" + modelData.name
                        text: modelData.title
                        font: Fonts.mono(11, Font.Normal)
                        Accessible.name: text
                        contentItem: Text {
                            text: parent.text
                            font: parent.font
                            color: Theme.text
                            leftPadding: 6
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            color: parent.highlighted ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                            radius: 6
                        }
                        onTriggered: section.model.choose(modelData.name)
                    }
                    onObjectAdded: (index, object) => menu.insertItem(index, object)
                    onObjectRemoved: (index, object) => menu.removeItem(object)
                }
            }
        }
    }
}
