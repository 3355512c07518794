import QtQuick
import QtQuick.Layouts
import Velk

// The Account page: the sign-in block by the sign-in state, then the
// server form: host and port, the server password with the TLS switch,
// then the nick and the SASL account.
ColumnLayout {
    id: page

    required property SettingsViewModel view
    readonly property var signin: view.account

    spacing: 0

    SettingsHeading { text: page.view.headings[0] }
    SettingsNote {
        visible: page.signin.shows === "asking" || page.signin.shows === "code" || page.signin.shows === "invitation"
        Layout.fillWidth: true
        text: page.signin.note || ""
    }
    RowLayout {
        visible: page.signin.shows === "code"
        Layout.fillWidth: true
        Layout.topMargin: 0.5 * Theme.rem
        spacing: 0.625 * Theme.rem
        Text {
            objectName: "signin:code"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: page.signin.code || ""
            color: Theme.colors["text"]
            font.family: "JetBrains Mono"
            font.pixelSize: 1.375 * Theme.rem
            font.weight: 700
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ThemedButton {
            elementId: "signin:cancel"
            label: "Cancel"
            onClicked: page.view.cancelSignIn()
        }
    }
    Column {
        visible: page.signin.shows === "accounts"
        Layout.fillWidth: true
        spacing: 0.5 * Theme.rem
        Repeater {
            model: page.signin.accounts || []
            delegate: RowLayout {
                required property var modelData
                width: parent ? parent.width : 0
                spacing: 0.625 * Theme.rem
                Column {
                    objectName: modelData.id
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: modelData.line
                        color: Theme.colors["text"]
                        font.family: "JetBrains Mono"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    SettingsNote {
                        visible: text !== ""
                        width: parent.width
                        text: modelData.note
                    }
                }
                ThemedButton {
                    elementId: modelData.signOutId
                    label: "Sign out"
                    Accessible.name: modelData.signOutName
                    onClicked: page.view.signOut(modelData.organisation)
                }
            }
        }
    }
    Item {
        visible: page.signin.shows === "invitation"
        Layout.fillWidth: true
        Layout.topMargin: 0.5 * Theme.rem
        implicitHeight: start.implicitHeight
        ThemedButton {
            id: start
            elementId: "signin:start"
            label: page.signin.startLabel || ""
            primary: true
            onClicked: page.view.startSignIn()
        }
    }
    SettingsNote {
        objectName: "signin:error"
        visible: page.signin.shows === "invitation" && text !== ""
        Layout.fillWidth: true
        Layout.topMargin: 0.5 * Theme.rem
        color: Theme.colors["error"]
        text: page.signin.error || ""
        Accessible.name: page.signin.errorName || ""
    }

    SettingsHeading { text: "SERVER" }
    RowLayout {
        spacing: 0.625 * Theme.rem
        Layout.fillWidth: true
        SettingsField { Layout.fillWidth: true; Layout.minimumWidth: 0; value: page.view.formFields["host"] }
        SettingsField { Layout.preferredWidth: 5.625 * Theme.rem; value: page.view.formFields["port"] }
    }
    RowLayout {
        spacing: 0.625 * Theme.rem
        Layout.fillWidth: true
        Layout.topMargin: 0.625 * Theme.rem
        SettingsField {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
            value: page.view.formFields["server_password"]
        }
        SettingsToggle {
            Layout.preferredWidth: 9.375 * Theme.rem
            Layout.alignment: Qt.AlignBottom
            topPadding: 0.4375 * Theme.rem
            bottomPadding: 0.4375 * Theme.rem
            elementId: "field:tls"
            value: page.view.toggles["field:tls"]
            onClicked: page.view.toggle(elementId)
        }
    }
    SettingsHeading { text: "YOU" }
    SettingsField { Layout.fillWidth: true; value: page.view.formFields["nick"] }
    RowLayout {
        spacing: 0.625 * Theme.rem
        Layout.fillWidth: true
        Layout.topMargin: 0.625 * Theme.rem
        // Two halves.
        SettingsField { Layout.fillWidth: true; Layout.preferredWidth: 1; value: page.view.formFields["account"] }
        SettingsField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            value: page.view.formFields["account_password"]
        }
    }
    SettingsNote {
        Layout.fillWidth: true
        topPadding: 0.375 * Theme.rem
        text: page.signin.help || ""
    }
}
