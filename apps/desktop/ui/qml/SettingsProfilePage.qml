import QtQuick
import QtQuick.Layouts
import Velk

// The Profile page: the name people see, once the web service has told
// the current one.
ColumnLayout {
    id: page

    required property SettingsViewModel view
    readonly property var values: view.profile

    spacing: 0

    SettingsHeading { text: page.view.headings[1] }
    SettingsNote {
        visible: page.values.shows !== "failed"
        Layout.fillWidth: true
        text: page.values.note || ""
    }
    SettingsNote {
        objectName: "profile:error"
        visible: page.values.shows === "failed"
        Layout.fillWidth: true
        text: page.values.error || ""
        Accessible.name: page.values.errorName || ""
    }
    RowLayout {
        visible: page.values.shows === "loaded"
        Layout.fillWidth: true
        Layout.topMargin: 0.5 * Theme.rem
        spacing: 0.625 * Theme.rem
        TextInputItem {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            field: page.values.field || null
        }
        ThemedButton {
            elementId: "profile:save"
            label: "Save"
            primary: true
            onClicked: page.view.saveProfile()
        }
    }
    SettingsToggle {
        visible: page.values.shows === "loaded" && page.values.justHere === true
        elementId: "profile:just-here"
        value: page.view.toggles["profile:just-here"] || ({})
        onClicked: page.view.toggle(elementId)
    }
    SettingsNote {
        objectName: "profile:said"
        visible: page.values.shows === "loaded"
        Layout.fillWidth: true
        color: page.values.saidColor || Theme.colors["muted"]
        text: page.values.said || ""
    }
}
