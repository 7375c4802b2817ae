import QtQuick
import Quenlith.Theme
import Quenlith.Shell

// The audio-source section of the control panel: caption, source tabs with their sliding
// highlight, the visible tab's content and the capture footnote.
Column {
    id: section

    // What the section shows and does, made with the panel by its controller.
    required property SourceSectionModel model

    // The tab highlight's slide and the content's entrance: an ease-out with a slight overshoot that
    // settles in the time of a spring of 0.3 s response and 0.8 damping.
    readonly property int springDuration: 350
    readonly property real springOvershoot: 0.5

    width: parent ? parent.width : 308
    spacing: 10

    component Caption: Text {
        font.family: Fonts.monospacedFamily
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 1.5
        color: Theme.faint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component Footnote: Text {
        width: section.width
        wrapMode: Text.Wrap
        font: Fonts.mono(9, Font.Normal)
        color: Theme.faint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // Content of one tab: enters from the trailing edge fading in, leaves fading out.
    component TabPage: Item {
        id: page
        property bool active: false
        // The appearance step shows the first tab at once; only later tab changes animate.
        property bool ready: false
        width: section.width
        visible: opacity > 0
        opacity: 0
        Component.onCompleted: {
            opacity = active ? 1 : 0;
            ready = true;
        }
        onActiveChanged: {
            if (!ready)
                return;
            if (active) {
                leave.stop();
                enter.restart();
            } else {
                enter.stop();
                leave.restart();
            }
        }
        ParallelAnimation {
            id: enter
            NumberAnimation {
                target: page; property: "x"; from: page.width; to: 0
                duration: section.springDuration; easing.type: Easing.OutBack; easing.overshoot: section.springOvershoot
            }
            NumberAnimation {
                target: page; property: "opacity"; from: 0; to: 1
                duration: section.springDuration; easing.type: Easing.OutCubic
            }
        }
        NumberAnimation {
            id: leave
            target: page; property: "opacity"; to: 0
            duration: section.springDuration; easing.type: Easing.OutCubic
        }
    }

    component InfoCard: PanelCard {
        id: card
        property string symbol
        property string title
        property string subtitle
        width: section.width
        height: 56
        radius: 10
        color: Theme.border
        Accessible.role: Accessible.StaticText
        Accessible.name: title
        Accessible.description: subtitle

        fill: Theme.panel
        PanelCardBorder {
            id: tile
            x: 12; y: 12; width: 32; height: 32
            radius: 7
            filled: true
            color: Qt.rgba(0.13, 0.13, 0.13, 1)
            Text {
                anchors.centerIn: parent
                text: Symbols.glyph(card.symbol)
                font: Symbols.font(15, Font.Medium)
                color: Theme.text
                Accessible.ignored: true
            }
        }
        Column {
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: mark.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                width: parent.width
                text: card.title
                font: Fonts.mono(11, Font.Bold)
                color: Theme.text
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: card.subtitle
                font: Fonts.mono(9, Font.Normal)
                color: Theme.dim
                elide: Text.ElideRight
            }
        }
        Text {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "[x]"
            font: Fonts.mono(10, Font.Normal)
            color: Theme.text
            Accessible.ignored: true
        }
    }

    // A selection mark that grows from nothing about its centre while fading in.
    component ChosenMark: Text {
        property bool shown: false
        text: "[x]"
        color: Theme.text
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.00001
        visible: opacity > 0
        Accessible.ignored: true
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Caption {
        text: section.model.sectionTitle
    }

    PanelCard {
        id: tabStrip
        objectName: "sourceTabs"
        width: section.width
        height: tabsRow.height + 6
        radius: 9
        color: Theme.border

        fill: Qt.rgba(Theme.panel.r, Theme.panel.g, Theme.panel.b, 0.6)
        Item {
            id: tabsRow
            x: 3; y: 3
            width: tabStrip.width - 6
            height: Math.ceil(tabLine.height) + 14
            readonly property real slotWidth: (width - 2 * 2) / 3

            FontMetrics {
                id: tabLine
                font: Fonts.mono(10, Font.Bold)
            }

            PanelCardBorder {
                id: highlight
                objectName: "tabHighlight"
                width: tabsRow.slotWidth
                height: tabsRow.height
                x: section.model.tab * (tabsRow.slotWidth + 2)
                radius: 6
                filled: true
                color: Theme.text
                Behavior on x {
                    NumberAnimation {
                        duration: section.springDuration
                        easing.type: Easing.OutBack
                        easing.overshoot: section.springOvershoot
                    }
                }
            }
            Row {
                spacing: 2
                Repeater {
                    model: section.model.tabTitles
                    delegate: Item {
                        id: tabButton
                        required property int index
                        required property string modelData
                        readonly property bool current: section.model.tab === index
                        objectName: "tab" + index
                        width: tabsRow.slotWidth
                        height: tabsRow.height
                        enabled: section.model.controlsEnabled
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData
                        Accessible.selectable: true
                        Accessible.selected: current
                        Accessible.onPressAction: section.model.selectTab(index)

                        Text {
                            anchors.centerIn: parent
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: tabButton.modelData
                            font: Fonts.mono(10, tabButton.current ? Font.Bold : Font.Normal)
                            color: tabButton.current ? Theme.bg : Theme.dim
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: section.model.selectTab(tabButton.index)
                        }
                    }
                }
            }
        }
    }

    Item {
        id: content
        width: section.width
        height: section.model.tab === SourceSectionModel.Mic ? micPage.height
              : section.model.tab === SourceSectionModel.System ? systemPage.height : appsPage.height

        TabPage {
            id: micPage
            active: section.model.tab === SourceSectionModel.Mic
            height: micCard.height
            InfoCard {
                id: micCard
                objectName: "micCard"
                symbol: "mic.fill"
                title: section.model.micTitle
                subtitle: section.model.micSubtitle
            }
        }
        TabPage {
            id: systemPage
            active: section.model.tab === SourceSectionModel.System
            height: systemCard.height
            InfoCard {
                id: systemCard
                objectName: "systemCard"
                symbol: "speaker.wave.2.fill"
                title: section.model.systemTitle
                subtitle: section.model.systemSubtitle
            }
        }
        TabPage {
            id: appsPage
            active: section.model.tab === SourceSectionModel.Apps
            height: appList.height
            Column {
                id: appList
                width: section.width
                spacing: 8

                Flickable {
                    id: strip
                    objectName: "appStrip"
                    width: section.width
                    height: 68 + 2
                    contentWidth: cards.width + 2
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Row {
                        id: cards
                        x: 1; y: 1
                        spacing: 8
                        Repeater {
                            model: section.model.apps
                            delegate: Item {
                                id: card
                                required property string appId
                                required property string name
                                required property bool selected
                                required property real cardScale
                                required property bool hovered
                                required property string iconSource
                                objectName: appId
                                width: 84
                                height: 68
                                scale: cardScale
                                Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

                                // Hover is tracked even while the card is disabled, so the card under the
                                // pointer is known when the session ends.
                                HoverHandler {
                                    onHoveredChanged: hovered ? section.model.hoverEntered(card.appId) : section.model.hoverLeft(card.appId)
                                }

                                Item {
                                    id: cardButton
                                    objectName: "button:" + card.appId
                                    anchors.fill: parent
                                    enabled: section.model.controlsEnabled
                                    Accessible.role: Accessible.Button
                                    Accessible.name: card.name
                                    Accessible.checkable: true
                                    Accessible.checked: card.selected
                                    Accessible.onPressAction: section.model.selectApp(card.appId)

                                    // The hover shade under the selection's fill, which covers it: each
                                    // eases at its own pace (hover 0.12 s, selection 0.15 s).
                                    PanelCardBorder {
                                        objectName: "hoverFill"
                                        anchors.fill: parent
                                        radius: 10
                                        filled: true
                                        color: card.hovered ? Qt.rgba(0.05, 0.05, 0.05, 1) : "transparent"
                                        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
                                    }
                                    PanelCardBorder {
                                        objectName: "selectionFill"
                                        anchors.fill: parent
                                        radius: 10
                                        filled: true
                                        color: card.selected ? Theme.panel : Qt.rgba(Theme.panel.r, Theme.panel.g, Theme.panel.b, 0)
                                        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
                                    }
                                    Column {
                                        anchors.centerIn: parent
                                        spacing: 7
                                        Image {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            width: 26; height: 26
                                            source: card.iconSource
                                            sourceSize: Qt.size(Math.ceil(26 * Screen.devicePixelRatio),
                                                                Math.ceil(26 * Screen.devicePixelRatio))
                                            fillMode: Image.Stretch
                                            smooth: true
                                            mipmap: true
                                            Accessible.ignored: true
                                        }
                                        Text {
                                            width: 72
                                            horizontalAlignment: Text.AlignHCenter
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            text: card.name
                                            font: Fonts.mono(8, card.selected ? Font.Bold : Font.Normal)
                                            color: card.selected ? Theme.text : Theme.dim
                                            textFormat: Text.PlainText
                                        }
                                    }
                                    PanelCardBorder {
                                        anchors.fill: parent
                                        radius: 10
                                        color: card.selected ? Theme.text : Theme.border
                                        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
                                    }
                                    ChosenMark {
                                        anchors.top: parent.top
                                        anchors.right: parent.right
                                        anchors.margins: 4
                                        shown: card.selected
                                        font: Fonts.mono(8, Font.Normal)
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: section.model.selectApp(card.appId)
                                    }
                                }
                            }
                        }
                    }
                }

                PanelCard {
                    id: tabList
                    objectName: "browserTabs"
                    visible: section.model.showsBrowserTabs
                    width: section.width
                    height: 120
                    radius: 9
                    color: Theme.border

                    fill: Qt.rgba(Theme.panel.r, Theme.panel.g, Theme.panel.b, 0.5)
                    Flickable {
                        anchors.fill: parent
                        contentWidth: width
                        contentHeight: rows.height + 8
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        FontMetrics {
                            id: rowLine
                            font: Fonts.mono(10, Font.Bold)
                        }
                        Column {
                            id: rows
                            y: 4
                            width: parent.width
                            Repeater {
                                model: section.model.tabRows
                                delegate: Item {
                                    id: row
                                    required property string tabId
                                    required property string title
                                    required property bool selected
                                    required property string marker
                                    width: rows.width
                                    height: Math.ceil(rowLine.height) + 10
                                    enabled: section.model.controlsEnabled
                                    Accessible.role: Accessible.Button
                                    Accessible.name: title
                                    Accessible.checkable: true
                                    Accessible.checked: selected
                                    Accessible.onPressAction: section.model.selectBrowserTab(tabId)

                                    Rectangle {
                                        anchors.fill: parent
                                        color: row.selected ? Theme.panel : "transparent"
                                        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
                                    }
                                    Text {
                                        id: markerText
                                        x: 10
                                        width: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.marker
                                        font: Fonts.mono(9, Font.Normal)
                                        color: row.selected ? Theme.text : Theme.faint
                                        Accessible.ignored: true
                                    }
                                    // Title, spacing 8, a flexible space, and the mark with its spacing
                                    // of 8 only on the chosen row.
                                    Text {
                                        objectName: "rowTitle"
                                        anchors.left: markerText.right
                                        anchors.leftMargin: 8
                                        anchors.right: parent.right
                                        anchors.rightMargin: 10 + 8 + (row.selected ? rowMark.width + 8 : 0)
                                        anchors.verticalCenter: parent.verticalCenter
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        text: row.title
                                        font: Fonts.mono(10, row.selected ? Font.Bold : Font.Normal)
                                        color: row.selected ? Theme.text : Theme.dim
                                        textFormat: Text.PlainText
                                    }
                                    ChosenMark {
                                        id: rowMark
                                        anchors.right: parent.right
                                        anchors.rightMargin: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        shown: row.selected
                                        font: Fonts.mono(9, Font.Normal)
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: section.model.selectBrowserTab(row.tabId)
                                    }
                                }
                            }
                        }
                    }
                }

                Footnote {
                    objectName: "tabHint"
                    visible: section.model.showsBrowserTabs
                    text: section.model.tabHint
                }
            }
        }
    }

    Footnote {
        text: section.model.permissionHint
    }
}
