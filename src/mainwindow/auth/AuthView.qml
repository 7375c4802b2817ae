import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The sign-in screen: the glows and the animated side field behind the header, the character
// mark and the glass card with the log-in / sign-up form or the code step. Every text, rule and
// action is the model's; this file only lays them out.
Item {
    id: view

    required property AuthViewModel model
    readonly property bool signup: model.isSignup
    // The animated actions ease out (OutQuad) over their own lengths: the mode switch 200 ms, the
    // consent box 160 ms. The model says which one a change belongs to.
    readonly property int changeDuration: model.animatedChange === "modeSwitch" ? 200 : 160

    // Where the model moves the keyboard focus, the matching field takes it.
    function applyFocus() {
        switch (view.model.focusedField) {
        case "email":
        case "password":
        case "code":
            const input = cardBody.item ? cardBody.item[view.model.focusedField + "Input"] : null;
            if (input)
                input.forceActiveFocus();
            break;
        }
    }

    Connections {
        target: view.model
        function onFocusedFieldChanged() {
            view.applyFocus();
        }
    }
    Component.onCompleted: applyFocus()

    // The two glows hug the side edges with at least 220 between them.
    Item {
        id: atmosphere

        readonly property real glowSpace: Math.max(0, width - 220)

        anchors.fill: parent
        Accessible.ignored: true

        RadialGlow {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Math.min(310, atmosphere.glowSpace * 310 / 630)
            edge: "left"
            startRadius: 4
            endRadius: 330
            colors: [Qt.alpha(Theme.accent, 0.12), Qt.alpha(Theme.accent, 0.025), "transparent"]
        }
        RadialGlow {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Math.min(320, atmosphere.glowSpace * 320 / 630)
            edge: "right"
            startRadius: 6
            endRadius: 340
            colors: [Qt.rgba(1, 1, 1, 0.055), Qt.alpha(Theme.accent, 0.035), "transparent"]
        }
    }

    AuthSideSignalField {
        anchors.fill: parent
        Accessible.ignored: true
    }

    Item {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 20 + languageToggle.height + 4

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 28
            anchors.verticalCenter: languageToggle.verticalCenter
            spacing: 10

            ZorvGlyph {
                anchors.verticalCenter: parent.verticalCenter
                markWidth: 25
                color: Theme.accent
                Accessible.ignored: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "QUENLITH"
                font.family: Fonts.monospacedFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                font.letterSpacing: 0.6
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            id: languageToggle

            anchors.right: parent.right
            anchors.rightMargin: 28
            anchors.top: parent.top
            anchors.topMargin: 20
            width: languageRow.width + 8
            height: languageRow.height + 8

            PanelCardBorder {
                anchors.fill: parent
                radius: 9
                filled: true
                color: Qt.alpha(Theme.panel, 0.55)
            }
            PanelCardBorder {
                anchors.fill: parent
                radius: 9
                color: Qt.rgba(1, 1, 1, 0.14)
            }
            Row {
                id: languageRow

                anchors.centerIn: parent
                spacing: 6

                Repeater {
                    model: view.model.languageButtons

                    LanguageButton {
                        selected: view.model.selectedLanguageCode === modelData.code
                        padding: 20
                        height: 32
                        flagWidth: 19
                        easeDuration: 160
                        describes: false
                        onChosen: code => view.model.chooseLanguage(code)
                    }
                }
            }
        }
    }

    Flickable {
        id: scroller

        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // No scroll bar: the wheel and the keyboard scroll.

        Column {
            id: content

            width: scroller.width
            topPadding: view.signup ? 0 : 8
            bottomPadding: 24
            spacing: -18

            Behavior on topPadding {
                enabled: view.model.changeAnimated

                NumberAnimation {
                    duration: view.changeDuration
                    easing.type: Easing.OutQuad
                }
            }

            AnimatedAsciiZorv {
                width: parent.width
                height: markHeight
                markWidth: 560
                markHeight: view.signup ? 166 : 188
                columns: 66
                rows: 30
                Accessible.ignored: true

                Behavior on markHeight {
                    enabled: view.model.changeAnimated

                    NumberAnimation {
                        duration: view.changeDuration
                        easing.type: Easing.OutQuad
                    }
                }
            }

            Item {
                id: card

                objectName: "authCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(410, parent.width)
                height: cardBody.implicitHeight + 54

                AuthGlassCard {
                    anchors.fill: parent
                    anchors.margins: -inset
                    radius: 24
                    inset: 64
                    Accessible.ignored: true
                }

                Loader {
                    id: cardBody

                    anchors.fill: parent
                    anchors.margins: 27
                    // Only the face shown exists, for the eye and for assistive technologies.
                    sourceComponent: view.model.isConfirming ? codeStepFace : formFace
                    onLoaded: view.applyFocus()
                }
            }
        }
    }

    Component {
        id: formFace

        AuthForm {}
    }
    Component {
        id: codeStepFace

        AuthConfirmationView {
            model: view.model
        }
    }

    // The log-in / sign-up form.
    component AuthForm: ColumnLayout {
        // Where the model puts the focus.
        readonly property alias emailInput: emailField.input
        readonly property alias passwordInput: passwordField.input

        spacing: 0

        AuthFadingText {
            objectName: "formTitle"
            animated: view.model.changeAnimated
            duration: view.changeDuration
            Layout.fillWidth: true
            text: view.model.texts.titleText
            font.family: Fonts.roundedFamily
            font.pixelSize: 30
            font.weight: Font.DemiBold
            font.letterSpacing: -0.7
            color: Theme.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        AuthFadingText {
            objectName: "formSubtitle"
            animated: view.model.changeAnimated
            duration: view.changeDuration
            Layout.fillWidth: true
            Layout.topMargin: 7
            text: view.model.texts.subtitleText
            font: Fonts.mono(10)
            color: Theme.dim
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 28
            spacing: 16

            AuthTextField {
                id: emailField

                Layout.fillWidth: true
                field: "email"
                caption: view.model.texts.emailCaption
                placeholder: view.model.texts.emailPlaceholder
                text: view.model.email
                onEdited: value => view.model.email = value
            }
            AuthTextField {
                id: passwordField

                Layout.fillWidth: true
                field: "password"
                caption: view.model.texts.passwordCaption
                placeholder: view.model.texts.passwordPlaceholder
                secret: true
                text: view.model.password
                onEdited: value => view.model.password = value
            }
        }
        AuthReveal {
            objectName: "consentReveal"
            animated: view.model.changeAnimated
            duration: view.changeDuration
            shown: view.signup
            gap: 16

            ConsentControl {
                width: parent.width
            }
        }
        AuthReveal {
            objectName: "errorReveal"
            animated: view.model.changeAnimated
            duration: view.changeDuration
            shown: view.model.hasError
            gap: 14

            AuthErrorRow {
                id: formError

                width: parent.width
                // Not bound: the text stays while the row fades out.
                Component.onCompleted: message = view.model.errorMessage
                Connections {
                    target: view.model
                    function onErrorMessageChanged() {
                        if (view.model.hasError)
                            formError.message = view.model.errorMessage;
                    }
                }
            }
        }
        AuthPrimaryButton {
            Layout.fillWidth: true
            Layout.topMargin: 18
            objectName: "submit"
            label: view.model.texts.submitTitle
            labelSize: 11
            condition: view.model.canSubmit
            busy: view.model.isWorking
            onActivated: view.model.submit()
        }
        Row {
            Layout.topMargin: 18
            Layout.alignment: Qt.AlignHCenter
            spacing: 5

            Text {
                text: view.model.texts.modeQuestion
                font: Fonts.mono(9)
                color: Theme.faint
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            AuthLinkButton {
                objectName: "switchMode"
                label: view.model.texts.modeLink
                onActivated: view.model.switchMode()
            }
        }
    }

    // A captioned input frame; the whole frame takes clicks and shows the I-beam.
    component AuthTextField: Column {
        id: textField

        required property string field
        property string caption
        property string placeholder
        property string text
        property bool secret: false
        readonly property alias input: input

        signal edited(string value)

        spacing: 8

        Text {
            text: textField.caption
            font.family: Fonts.monospacedFamily
            font.pixelSize: 8
            font.weight: Font.Medium
            font.letterSpacing: 1.2
            color: Theme.faint
            Accessible.ignored: true
        }
        Item {
            width: parent.width
            height: 43

            // The toolkit hands a password input's typed text to assistive technologies as its
            // value, and drops the name of any other item marked as a password field. A secret field
            // is therefore presented by this stand-in: a masked input of its own (so the tree knows
            // it as a password field with its caption for a name) that holds only the mask
            // characters, draws nothing and takes no input; the real input stays out of the tree.
            TextInput {
                anchors.fill: input
                visible: textField.secret
                text: input.displayText
                echoMode: TextInput.Password
                passwordCharacter: input.passwordCharacter
                font: input.font
                color: "transparent"
                selectionColor: "transparent"
                selectedTextColor: "transparent"
                cursorVisible: false
                readOnly: true
                activeFocusOnPress: false
                selectByMouse: false
                Accessible.name: textField.caption
                Accessible.description: textField.placeholder
                Accessible.focused: input.activeFocus
            }
            PanelCardBorder {
                anchors.fill: parent
                radius: 9
                filled: true
                color: Qt.rgba(0, 0, 0, 0.2)
            }
            PanelCardBorder {
                anchors.fill: parent
                radius: 9
                color: Qt.rgba(1, 1, 1, 0.14)
            }
            MouseArea {
                anchors.fill: parent
                onPressed: input.forceActiveFocus()
            }
            TextInputCursor {}
            Text {
                anchors.fill: input
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0 && !input.activeFocus
                text: textField.placeholder
                font: input.font
                color: Theme.faint
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            TextInput {
                id: input

                objectName: textField.field
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: textField.text
                echoMode: textField.secret ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                font: Fonts.mono(11)
                color: Theme.text
                selectionColor: Qt.alpha(Theme.accent, 0.4)
                selectedTextColor: Theme.text
                clip: true
                selectByMouse: true
                Accessible.ignored: textField.secret
                Accessible.role: Accessible.EditableText
                // Known by its visible caption, as a sighted user knows it; the placeholder says more.
                Accessible.name: textField.caption
                Accessible.description: textField.placeholder
                onTextEdited: textField.edited(text)
                onActiveFocusChanged: {
                    if (activeFocus)
                        view.model.focusedField = textField.field;
                    else if (view.model.focusedField === textField.field)
                        view.model.focusedField = "";
                }
                Keys.onReturnPressed: view.model.returnPressed(textField.field)
                Keys.onEnterPressed: view.model.returnPressed(textField.field)
            }
        }
    }

    // The consent checkbox beside the sentence with its two links; only the box toggles.
    component ConsentControl: Item {
        id: consent

        readonly property bool accepted: view.model.acceptedTerms

        implicitHeight: Math.max(18, sentence.implicitHeight) + 24

        PanelCardBorder {
            anchors.fill: parent
            radius: 9
            filled: true
            color: consent.accepted ? Qt.alpha(Theme.accent, 0.04) : Qt.rgba(0, 0, 0, 0.14)
            Behavior on color {
                enabled: view.model.changeAnimated

                ColorAnimation {
                    duration: view.changeDuration
                    easing.type: Easing.OutQuad
                }
            }
        }
        PanelCardBorder {
            anchors.fill: parent
            radius: 9
            color: consent.accepted ? Qt.alpha(Theme.accent, 0.38) : Qt.rgba(1, 1, 1, 0.1)
            Behavior on color {
                enabled: view.model.changeAnimated

                ColorAnimation {
                    duration: view.changeDuration
                    easing.type: Easing.OutQuad
                }
            }
        }
        Item {
            id: checkbox

            objectName: "consent"
            x: 12
            y: 12
            width: 18
            height: 18
            Accessible.role: Accessible.CheckBox
            Accessible.name: view.model.texts.consentPlainText
            Accessible.checkable: true
            Accessible.checked: consent.accepted
            Accessible.onPressAction: view.model.toggleConsent()
            Accessible.onToggleAction: view.model.toggleConsent()

            PanelCardBorder {
                anchors.fill: parent
                radius: 4
                filled: true
                color: consent.accepted ? Theme.accent : "transparent"
                Behavior on color {
                    enabled: view.model.changeAnimated

                    ColorAnimation {
                        duration: view.changeDuration
                        easing.type: Easing.OutQuad
                    }
                }
            }
            PanelCardBorder {
                anchors.fill: parent
                radius: 4
                color: consent.accepted ? Theme.accent : Theme.border
                Behavior on color {
                    enabled: view.model.changeAnimated

                    ColorAnimation {
                        duration: view.changeDuration
                        easing.type: Easing.OutQuad
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                opacity: consent.accepted ? 1 : 0
                text: Symbols.glyph("checkmark")
                font: Symbols.font(9, Font.Black)
                color: Theme.bg
                Behavior on opacity {
                    enabled: view.model.changeAnimated

                    NumberAnimation {
                        duration: view.changeDuration
                        easing.type: Easing.OutQuad
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view.model.toggleConsent()
            }
        }
        Text {
            id: sentence

            anchors.left: checkbox.right
            anchors.leftMargin: 11
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            text: view.model.texts.consentText
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            font: Fonts.mono(8)
            color: Theme.faint
            linkColor: Theme.accent
            lineHeightMode: Text.FixedHeight
            lineHeight: sentenceMetrics.height + 3
            Accessible.role: Accessible.StaticText
            Accessible.name: view.model.texts.consentPlainText
            onLinkActivated: link => view.model.openLink(link)

            FontMetrics {
                id: sentenceMetrics

                font: sentence.font
            }
            HoverHandler {
                cursorShape: sentence.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
            // The toolkit lists a text's links but cannot press them: these can, for assistive
            // technologies.
            Row {
                Repeater {
                    model: view.model.texts.consentLinks

                    Item {
                        required property var modelData

                        width: 1
                        height: 1
                        Accessible.role: Accessible.Link
                        Accessible.name: modelData.title
                        Accessible.onPressAction: view.model.openLink(modelData.url)
                    }
                }
            }
        }
    }
}
