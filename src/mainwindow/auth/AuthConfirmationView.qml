import QtQuick
import QtQuick.Layouts
import Quenlith.Theme
import Quenlith.MainWindow

// The code step of a sign-up: the heading, the instruction with the address, the six-digit code
// field, the error row or the notice, the confirm button, the resend countdown and the way back.
ColumnLayout {
    id: step

    required property AuthViewModel model
    readonly property alias codeInput: codeInput

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 58
            implicitHeight: 58
            Accessible.ignored: true

            PanelCardBorder {
                anchors.fill: parent
                radius: 14
                filled: true
                color: Qt.alpha(Theme.accent, 0.1)
            }
            Text {
                anchors.centerIn: parent
                text: Symbols.glyph("number")
                font: Symbols.font(22, Font.Medium)
                color: Theme.accent
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 6

            Text {
                Layout.fillWidth: true
                text: step.model.texts.confirmationTitle
                font.family: Fonts.roundedFamily
                font.pixelSize: 27
                font.weight: Font.DemiBold
                color: Theme.text
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                text: step.model.texts.stepLabel
                font.family: Fonts.monospacedFamily
                font.pixelSize: 8
                font.weight: Font.Medium
                font.letterSpacing: 1.4
                color: Theme.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Text {
        id: instruction

        Layout.fillWidth: true
        Layout.topMargin: 18
        text: step.model.texts.instructionText
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font: Fonts.mono(10)
        color: Theme.dim
        lineHeightMode: Text.FixedHeight
        lineHeight: instructionMetrics.height + 4
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        FontMetrics {
            id: instructionMetrics

            font: instruction.font
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 24
        spacing: 8

        Text {
            text: step.model.texts.codeCaption
            font.family: Fonts.monospacedFamily
            font.pixelSize: 8
            font.weight: Font.Medium
            font.letterSpacing: 1.2
            color: Theme.faint
            Accessible.ignored: true
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: 54

            PanelCardBorder {
                anchors.fill: parent
                radius: 10
                filled: true
                color: Qt.rgba(0, 0, 0, 0.2)
            }
            PanelCardBorder {
                anchors.fill: parent
                radius: 10
                color: codeInput.activeFocus ? Qt.alpha(Theme.accent, 0.55) : Qt.rgba(1, 1, 1, 0.14)
            }
            MouseArea {
                anchors.fill: parent
                onPressed: codeInput.forceActiveFocus()
            }
            TextInputCursor {}
            Text {
                anchors.fill: codeInput
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                visible: codeInput.text.length === 0
                text: step.model.texts.codePlaceholder
                font: codeInput.font
                color: Theme.faint
                Accessible.ignored: true
            }
            TextInput {
                id: codeInput

                objectName: "code"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: TextInput.AlignHCenter
                // The model filters every edit: what it keeps is what the field shows.
                text: step.model.confirmationCode
                font.family: Fonts.monospacedFamily
                font.pixelSize: 22
                font.weight: Font.Bold
                font.letterSpacing: 8
                color: Theme.text
                selectionColor: Qt.alpha(Theme.accent, 0.4)
                selectedTextColor: Theme.text
                clip: true
                selectByMouse: true
                Accessible.role: Accessible.EditableText
                Accessible.name: step.model.texts.codeCaption
                Accessible.description: step.model.texts.codePlaceholder
                onTextEdited: {
                    step.model.confirmationCode = text;
                    if (text !== step.model.confirmationCode)
                        text = step.model.confirmationCode;
                }
                onActiveFocusChanged: {
                    if (activeFocus)
                        step.model.focusedField = "code";
                    else if (step.model.focusedField === "code")
                        step.model.focusedField = "";
                }
                Keys.onReturnPressed: step.model.returnPressed("code")
                Keys.onEnterPressed: step.model.returnPressed("code")
            }
        }
    }
    AuthErrorRow {
        Layout.fillWidth: true
        Layout.topMargin: 14
        visible: step.model.hasError
        message: step.model.errorMessage
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 12
        visible: !step.model.hasError && step.model.hasNotice
        text: step.model.confirmationNotice
        wrapMode: Text.Wrap
        font: Fonts.mono(9)
        color: Theme.dim
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    AuthPrimaryButton {
        Layout.fillWidth: true
        Layout.topMargin: 18
        objectName: "confirm"
        label: step.model.texts.confirmTitle
        labelSize: 10
        condition: step.model.canVerifyCode
        busy: step.model.isWorking
        onActivated: step.model.verifyConfirmationCode()
    }
    Row {
        Layout.topMargin: 16
        Layout.alignment: Qt.AlignHCenter
        spacing: 5

        Text {
            text: step.model.texts.resendQuestion
            font: Fonts.mono(9)
            color: Theme.faint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AuthLinkButton {
            objectName: "resend"
            label: step.model.resendTitle
            offered: step.model.resendOffered
            available: step.model.resendEnabled
            onActivated: step.model.resendConfirmationCode()
        }
    }
    Text {
        id: changeEmail

        objectName: "changeEmail"
        Layout.topMargin: 13
        Layout.alignment: Qt.AlignHCenter
        text: step.model.texts.changeEmailTitle
        font.family: Fonts.monospacedFamily
        font.pixelSize: 8
        font.weight: Font.Medium
        font.letterSpacing: 1
        color: Theme.faint
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: step.model.changeEmail()

        MouseArea {
            anchors.fill: parent
            onClicked: step.model.changeEmail()
        }
    }
}
