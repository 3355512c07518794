import QtQuick
import Velk

// The Privacy page: the usage-count switch and what is sent.
Column {
    id: page

    required property SettingsViewModel view

    SettingsHeading { text: page.view.headings[5] }
    SettingsToggle {
        elementId: "settings:telemetry"
        value: page.view.toggles["settings:telemetry"]
        onClicked: page.view.toggle(elementId)
    }
    SettingsNote {
        width: page.width
        topPadding: 0.375 * Theme.rem
        text: page.view.privacyText
    }
}
