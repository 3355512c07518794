import QtQuick
import Velk

// The Notifications page's five switches.
Column {
    id: page

    required property SettingsViewModel view

    SettingsHeading { text: page.view.headings[3] }
    Repeater {
        model: page.view.notifyIds
        delegate: SettingsToggle {
            required property string modelData
            elementId: modelData
            value: page.view.toggles[modelData]
            onClicked: page.view.toggle(modelData)
        }
    }
}
