import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Quenlith.Theme
import Quenlith.Shell

// The control panel's content: the loading face while the stored sign-in is restored, the
// signed-out face, or the signed-in face with header, sections, error card and footer. Which face,
// every text and every action come from the controller, and the sections' models with it.
Item {
    id: view

    required property AppState state
    required property SupabaseAuthManager auth
    required property ControlPanelController controller
    // The hosting window's corner rounding, so the background stays inside its card.
    property real cornerRadius: 0

    width: 340
    height: 520

    // The dark colour scheme, for what the panel takes from the controls' style (scroll bar,
    // tooltips, the target menu): every popup and control below inherits it.
    palette.window: Theme.bg
    palette.windowText: Theme.text
    palette.base: Theme.panel
    palette.alternateBase: Theme.bg
    palette.text: Theme.text
    palette.placeholderText: Theme.faint
    palette.button: Theme.panel
    palette.buttonText: Theme.text
    palette.brightText: Theme.text
    palette.toolTipBase: Theme.panel
    palette.toolTipText: Theme.text
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.bg
    palette.link: Theme.accent
    palette.light: Theme.border
    palette.midlight: Theme.border
    palette.mid: Theme.border
    palette.dark: Theme.panel
    palette.shadow: Theme.bg

    Component.onCompleted: controller.appeared()

    Rectangle {
        anchors.fill: parent
        radius: view.cornerRadius
        color: Theme.bg
    }

    Loader {
        id: face
        objectName: "face"
        anchors.fill: parent
        sourceComponent: {
            switch (view.controller.face) {
            case ControlPanelController.Face.loading:
                return loadingFace;
            case ControlPanelController.Face.signedIn:
                return signedInFace;
            default:
                return signedOutFace;
            }
        }
    }

    component Rule: Rectangle {
        x: 16
        width: parent ? parent.width - 32 : 0
        height: 1
        color: Theme.border
        opacity: 0.5
    }

    component BrandRow: Row {
        property color markColor: Theme.text
        spacing: 8

        ZorvGlyph {
            anchors.verticalCenter: parent.verticalCenter
            markWidth: 18
            color: parent.markColor
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: view.controller.brandText
            font: Fonts.mono(13, Font.Bold)
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Component {
        id: loadingFace

        Item {
            objectName: "loadingFace"

            Column {
                anchors.centerIn: parent
                spacing: 14

                ZorvStatusView {
                    anchors.horizontalCenter: parent.horizontalCenter
                    status: view.controller.loadingStatus
                    markWidth: 42
                    Accessible.ignored: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: view.controller.loadingText
                    font: Fonts.mono(9)
                    color: Theme.faint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    Component {
        id: signedOutFace

        Column {
            objectName: "signedOutFace"

            Item {
                width: parent.width
                height: brand.height + 32

                BrandRow {
                    id: brand
                    x: 16
                    y: 16
                    markColor: Theme.accent
                }
            }

            Rule {}

            Item {
                id: body
                width: parent.width
                height: parent.height - y

                // The glow: the character-grid mark over a faint accent halo, centred.
                Item {
                    id: glow
                    x: 16
                    y: 2
                    width: parent.width - 32
                    height: ascii.height

                    Shape {
                        anchors.fill: parent
                        Accessible.ignored: true

                        ShapePath {
                            strokeColor: "transparent"
                            fillGradient: RadialGradient {
                                centerX: glow.width / 2
                                centerY: glow.height / 2
                                focalX: centerX
                                focalY: centerY
                                centerRadius: 135
                                focalRadius: 8
                                GradientStop {
                                    position: 0
                                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.13)
                                }
                                GradientStop {
                                    position: 1
                                    color: "transparent"
                                }
                            }
                            startX: 0
                            startY: 0
                            PathLine {
                                x: glow.width
                                y: 0
                            }
                            PathLine {
                                x: glow.width
                                y: glow.height
                            }
                            PathLine {
                                x: 0
                                y: glow.height
                            }
                            PathLine {
                                x: 0
                                y: 0
                            }
                        }
                    }

                    AnimatedAsciiZorv {
                        id: ascii
                        anchors.horizontalCenter: parent.horizontalCenter
                        markWidth: 300
                        markHeight: 188
                        columns: 48
                        rows: 26
                        Accessible.ignored: true
                    }
                }

                // Title, hint and button sit at the bottom; the space above them stays empty.
                Column {
                    x: 16
                    width: parent.width - 32
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 16

                    Column {
                        width: parent.width
                        spacing: 8

                        Text {
                            objectName: "signedOutTitle"
                            text: view.controller.signedOutTitle
                            font: Fonts.rounded(23, Font.DemiBold)
                            color: Theme.text
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            objectName: "signedOutHint"
                            width: parent.width
                            text: view.controller.signedOutHint
                            font: Fonts.mono(9)
                            color: Theme.dim
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: hintMetrics.lineSpacing + 3
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text

                            FontMetrics {
                                id: hintMetrics
                                font: Fonts.mono(9)
                            }
                        }
                    }

                    Item {
                        width: parent.width
                        height: 14
                    }

                    Item {
                        id: openLogin
                        objectName: "openLogin"
                        width: parent.width
                        height: 46
                        Accessible.role: Accessible.Button
                        Accessible.name: openLoginText.text
                        Accessible.onPressAction: view.controller.openMainWindow()

                        PanelCardBorder {
                            anchors.fill: parent
                            radius: 9
                            color: Theme.accent
                            filled: true
                        }
                        Text {
                            id: openLoginText
                            anchors.centerIn: parent
                            text: view.controller.signedOutButton
                            font: Fonts.mono(11, Font.Bold)
                            color: Theme.bg
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: view.controller.openMainWindow()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: signedInFace

        Column {
            objectName: "signedInFace"

            // Header: brand on the left, the live status mark and text on the right.
            Item {
                width: parent.width
                height: Math.max(headerBrand.height, statusRow.height) + 28

                BrandRow {
                    id: headerBrand
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                Row {
                    id: statusRow
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    ZorvStatusView {
                        anchors.verticalCenter: parent.verticalCenter
                        status: view.state.status
                        markWidth: 20
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.state.statusLabel
                        font: Fonts.mono(10)
                        color: Theme.dim
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Rule {}

            ScrollView {
                id: scroll
                objectName: "sections"
                width: parent.width
                height: parent.height - y - footer.height - 1
                contentWidth: availableWidth
                // The stack's padding of 16 on every side: the scrolled height counts it above and below.
                contentHeight: sections.height + 32
                clip: true
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                Column {
                    id: sections
                    objectName: "sectionStack"
                    x: 16
                    y: 16
                    width: scroll.availableWidth - 32
                    spacing: 18

                    AudioSourceSection {
                        objectName: "sourceSection"
                        width: parent.width
                        model: view.controller.sourceSection
                    }
                    TargetLanguageSection {
                        objectName: "languageSection"
                        width: parent.width
                        model: view.controller.languageSection
                    }

                    PanelCard {
                        objectName: "errorCard"
                        visible: view.controller.hasError
                        width: parent.width
                        height: errorText.implicitHeight
                        radius: 9
                        color: Theme.border
                        Accessible.role: Accessible.StaticText
                        Accessible.name: errorText.text

                        fill: Qt.rgba(Theme.panel.r, Theme.panel.g, Theme.panel.b, 0.6)
                        Text {
                            id: errorText
                            objectName: "errorText"
                            width: parent.width
                            padding: 10
                            text: view.controller.errorText
                            font: Fonts.mono(10)
                            color: Theme.text
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }
                }
            }

            Rule {}

            Column {
                id: footer
                x: 16
                width: parent.width - 32
                topPadding: 16
                bottomPadding: 16
                spacing: 10

                HoverScaleButton {
                    id: startStop
                    objectName: "startStop"
                    width: parent.width
                    height: startStopText.implicitHeight + 22
                    text: view.controller.startStopText
                    onActivated: view.controller.toggle()

                    readonly property bool filled: view.state.isRunning || effectiveHover
                    // A running session fills the button at once; the pointer fills it gradually.
                    readonly property color fillColor: view.state.isRunning
                        ? Theme.text : Qt.tint(Theme.bg, Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, hoverProgress))
                    readonly property color textColor: view.state.isRunning
                        ? Theme.bg : Qt.tint(Theme.text, Qt.rgba(Theme.bg.r, Theme.bg.g, Theme.bg.b, hoverProgress))

                    PanelCardBorder {
                        objectName: "startStopFill"
                        width: startStop.width
                        height: startStop.height
                        radius: 10
                        filled: true
                        color: startStop.fillColor
                    }
                    PanelCardBorder {
                        width: startStop.width
                        height: startStop.height
                        radius: 10
                        color: Theme.text
                    }
                    Text {
                        id: startStopText
                        width: startStop.width
                        height: startStop.height
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: startStop.text
                        font: Fonts.mono(13, Font.Bold)
                        color: startStop.textColor
                    }
                }

                Item {
                    width: parent.width
                    height: Math.max(languageToggle.height, quitButton.height)

                    Row {
                        id: languageToggle
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5

                        Repeater {
                            model: view.controller.languageButtons

                            LanguageButton {
                                id: languageButton

                                selected: view.controller.selectedLanguageCode === modelData.code
                                height: 29
                                idleFill: Qt.rgba(1, 1, 1, 0.055)
                                idleEdge: Qt.rgba(1, 1, 1, 0.08)
                                hoverCursor: Qt.PointingHandCursor
                                onChosen: code => view.controller.selectLanguage(code)

                                // A tooltip of the button's own, not the window's shared one, in
                                // the panel's colours. It names them itself: Qt 6.8's popups no
                                // longer take them from the item they belong to.
                                ToolTip {
                                    objectName: "tooltip"
                                    palette.toolTipBase: Theme.panel
                                    palette.toolTipText: Theme.text
                                    visible: languageButton.hovered
                                    text: languageButton.modelData.tooltip
                                    delay: 500
                                }
                            }
                        }
                    }

                    Text {
                        id: quitButton
                        objectName: "quit"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        // Between the switch and quit: the row's spacing of 10, a flexible space of
                        // at least 8, and the spacing of 10 again.
                        width: Math.min(implicitWidth, parent.width - languageToggle.width - 28)
                        elide: Text.ElideRight
                        text: view.controller.quitText
                        font: Fonts.mono(9)
                        color: Theme.dim
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: view.controller.quit()

                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: view.controller.quit()
                        }
                    }
                }
            }
        }
    }
}
