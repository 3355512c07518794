import QtQuick
import QtQuick.Layouts
import Velk

// The Account page's server form: host and port, the server password with
// the TLS switch, then the nick and the SASL account.
ColumnLayout {
    id: page

    required property SettingsViewModel view

    spacing: 0

    SettingsHeading { text: page.view.headings[0] }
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
    Text {
        Layout.fillWidth: true
        topPadding: 0.375 * Theme.rem
        wrapMode: Text.Wrap
        text: "Your own nick, not vorod's. An account logs in with SASL; leave it empty if the server has none for you."
        color: Theme.colors["muted"]
        font.family: "JetBrains Mono"
        font.pixelSize: 0.75 * Theme.rem
    }
}
