import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The signed-in face of the main window: the sidebar, a thin divider and the page area, which
// shows the page the root has selected. Only that page exists.
Item {
    id: view

    required property MainWindowModel model
    readonly property DashboardModel frame: model.dashboard

    Rectangle {
        id: sidebar

        width: 220
        height: parent.height
        color: Qt.alpha(Theme.bg, 0.94)

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 0

            Row {
                Layout.bottomMargin: 34
                spacing: 10

                ZorvGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    markWidth: 28
                    color: Theme.accent
                    Accessible.ignored: true
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        text: "QUENLITH"
                        font: Fonts.mono(14, Font.Bold)
                        color: Theme.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Caption {
                        text: frame.brandSubtitle
                        font.letterSpacing: 1.4
                    }
                }
            }
            Caption {
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 9
                text: frame.sectionsCaption
                font.letterSpacing: 1.4
            }
            Column {
                Layout.fillWidth: true
                spacing: 5

                Repeater {
                    model: frame.sections

                    NavigationButton {
                        width: parent.width
                    }
                }
            }
            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 24
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: statusBlock.implicitHeight + 26

                PanelCardBorder {
                    anchors.fill: parent
                    radius: 10
                    filled: true
                    color: Qt.rgba(1, 1, 1, 0.045)
                }
                ColumnLayout {
                    id: statusBlock

                    anchors.fill: parent
                    anchors.margins: 13
                    spacing: 14

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 9

                        Row {
                            spacing: 7

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Symbols.glyph("character.bubble")
                                font: Symbols.font(11, Font.Medium)
                                color: Theme.accent
                                Accessible.ignored: true
                            }
                            Caption {
                                anchors.verticalCenter: parent.verticalCenter
                                text: frame.languageCaption
                                font.letterSpacing: 0.8
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.bottomMargin: 13
                            spacing: 6

                            Repeater {
                                model: frame.languageButtons

                                LanguageButton {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    selected: frame.selectedLanguageCode === modelData.code
                                    implicitHeight: 42
                                    radius: 8
                                    idleFill: Qt.rgba(1, 1, 1, 0.04)
                                    idleEdge: Qt.rgba(1, 1, 1, 0.06)
                                    spacing: 8
                                    flagWidth: 23
                                    fontSize: 10
                                    easesCode: false
                                    ToolTip.visible: hovered
                                    ToolTip.text: modelData.tooltip
                                    ToolTip.delay: 500
                                    onChosen: code => frame.chooseLanguage(code)
                                }
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: -14
                        implicitHeight: 1
                        color: Qt.rgba(1, 1, 1, 0.08)
                    }
                    Caption {
                        text: frame.statusCaption
                        font.letterSpacing: 1.1
                    }
                    Row {
                        spacing: 8

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: view.model.state.isRunning ? Theme.accent : Theme.faint
                            Accessible.ignored: true

                            // The soft glow of a running session.
                            Rectangle {
                                anchors.centerIn: parent
                                width: 15
                                height: 15
                                radius: 7.5
                                z: -1
                                visible: view.model.state.isRunning
                                color: Qt.alpha(Theme.accent, 0.2)
                            }
                        }
                        Text {
                            objectName: "statusLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.model.state.statusLabel
                            font: Fonts.mono(9, Font.Bold)
                            color: view.model.state.isRunning ? Theme.text : Theme.dim
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Text {
                        id: hint

                        Layout.fillWidth: true
                        text: frame.hint
                        font: Fonts.mono(8)
                        color: Theme.faint
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: hintMetrics.height + 3
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        FontMetrics {
                            id: hintMetrics

                            font: hint.font
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: versionRow.implicitHeight + 11

                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Qt.rgba(1, 1, 1, 0.07)
                        }
                        RowLayout {
                            id: versionRow

                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            spacing: 8

                            Caption {
                                text: frame.versionCaption
                                font.letterSpacing: 1.1
                            }
                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                            }
                            Text {
                                objectName: "appVersion"
                                text: frame.appVersion
                                font.family: Fonts.monospacedFamily
                                font.pixelSize: 8
                                font.weight: Font.Medium
                                color: Theme.dim
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider

        anchors.left: sidebar.right
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.09)
    }

    // One scroll view for every page, as a user sees it: a page chosen in the sidebar cross-fades
    // with the one it replaces inside the button's 0.18 s ease-out, VIEW PLANS swaps them at once,
    // and the scroll position stays where it was as far as the new page reaches.
    Flickable {
        id: pageArea

        objectName: "pageArea"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(pages.front.height, pages.leaving ? pages.leaving.height : 0) + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: pages

            // The loader showing the selection, and the one fading out (null once it is gone).
            property Loader front: firstPage
            property Loader leaving: null

            x: Math.max(0, (pageArea.width - 1180) / 2) + 28
            y: 28
            width: Math.min(pageArea.width, 1180) - 56

            function show(animated) {
                fade.stop();
                if (leaving)
                    finishFade();
                const next = front === firstPage ? secondPage : firstPage;
                load(next);
                leaving = front;
                front = next;
                if (animated) {
                    fade.restart();
                } else {
                    // Gone from sight at once, but kept until the new page has been laid out and
                    // drawn: until then the new page's height is not yet its own, and the scroll
                    // position would be cut to it.
                    front.opacity = 1;
                    leaving.opacity = 0;
                }
            }
            // The selected page, into @p loader.
            function load(loader) {
                loader.setSource(Qt.resolvedUrl(view.pageFile(view.model.selection)), {
                    "root": view.model
                });
            }
            function finishFade() {
                leaving.source = "";
                leaving.opacity = 1;
                leaving = null;
                // As far as the new page reaches: a shorter page ends at its bottom.
                pageArea.contentY = Math.max(0, Math.min(pageArea.contentY, pageArea.contentHeight - pageArea.height));
            }

            Connections {
                target: view.model
                function onSelectionChanged() {
                    pages.show(view.model.selectionAnimated);
                }
            }
            Connections {
                target: pages.leaving && !fade.running ? view.Window.window : null
                function onFrameSwapped() {
                    if (pages.leaving)
                        pages.finishFade();
                }
            }
            Component.onCompleted: load(firstPage)

            PageLoader {
                id: firstPage
            }
            PageLoader {
                id: secondPage
            }

            ParallelAnimation {
                id: fade

                NumberAnimation {
                    target: pages.front
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 180
                    easing.type: Easing.OutQuad
                }
                NumberAnimation {
                    target: pages.leaving
                    property: "opacity"
                    from: 1
                    to: 0
                    duration: 180
                    easing.type: Easing.OutQuad
                }
                onFinished: {
                    if (pages.leaving)
                        pages.finishFade();
                }
            }
        }
    }

    function pageFile(name) {
        return name.charAt(0).toUpperCase() + name.slice(1) + "Page.qml";
    }

    component PageLoader: Loader {
        id: pageLoader

        objectName: pages.front === pageLoader ? "page" : "leavingPage"
        width: parent.width
        visible: status === Loader.Ready && opacity > 0
        // A page on its way out takes no clicks and is not offered to assistive technologies.
        enabled: pages.front === pageLoader
        Accessible.ignored: pages.front !== pageLoader
    }

    component Caption: Text {
        font.family: Fonts.monospacedFamily
        font.pixelSize: 8
        font.weight: Font.Medium
        color: Theme.faint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component NavigationButton: Item {
        id: navigation

        required property var modelData
        readonly property bool selected: view.model.selection === modelData.name

        objectName: "section-" + modelData.name
        height: 42
        Accessible.role: Accessible.Button
        Accessible.name: modelData.title
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.onPressAction: view.model.selectSection(modelData.name)

        PanelCardBorder {
            anchors.fill: parent
            radius: 8
            filled: true
            color: navigation.selected ? Qt.alpha(Theme.accent, 0.09) : "transparent"
            Behavior on color {
                enabled: view.model.selectionAnimated

                ColorAnimation {
                    duration: 180
                    easing.type: Easing.OutQuad
                }
            }
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                horizontalAlignment: Text.AlignHCenter
                text: Symbols.glyph(navigation.modelData.symbol)
                font: Symbols.font(12, Font.Medium)
                color: navigation.selected ? Theme.text : Theme.faint
                Accessible.ignored: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: navigation.modelData.title
                font: Fonts.mono(10, navigation.selected ? Font.Bold : Font.Medium)
                color: navigation.selected ? Theme.text : Theme.faint
                Accessible.ignored: true
            }
        }
        // The selection bar grows in and shrinks out about its centre.
        Rectangle {
            objectName: "selectionBar"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: 22
            color: Theme.accent
            scale: navigation.selected ? 1 : 0.00001
            opacity: navigation.selected ? 1 : 0
            visible: opacity > 0
            Behavior on scale {
                enabled: view.model.selectionAnimated

                NumberAnimation {
                    duration: 180
                    easing.type: Easing.OutQuad
                }
            }
            Behavior on opacity {
                enabled: view.model.selectionAnimated

                NumberAnimation {
                    duration: 180
                    easing.type: Easing.OutQuad
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: view.model.selectSection(navigation.modelData.name)
        }
    }
}
