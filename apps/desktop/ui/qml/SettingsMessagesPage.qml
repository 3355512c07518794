import QtQuick
import Velk

// The Messages page: the compact switch.
Column {
    id: page

    required property SettingsViewModel view

    SettingsHeading { text: page.view.headings[2] }
    SettingsToggle {
        elementId: "settings:compact"
        value: page.view.toggles["settings:compact"]
        onClicked: page.view.toggle(elementId)
    }
}
