import QtQuick
import QtQuick.Layouts
import Velk

// The Notifications page's five switches, the hint, and the permission row
// unless notifications are granted.
Column {
    id: page

    required property SettingsViewModel view
    readonly property var values: view.notifications

    SettingsHeading { text: page.view.headings[3] }
    Column {
        spacing: 0.125 * Theme.rem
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
    SettingsNote {
        width: page.width
        topPadding: 0.25 * Theme.rem
        text: page.values.hint || ""
    }
    RowLayout {
        visible: page.values.permission === true
        width: page.width
        spacing: 0.625 * Theme.rem
        SettingsNote {
            objectName: "notify:status"
            Layout.fillWidth: true
            Layout.topMargin: 0.5 * Theme.rem
            color: Theme.colors["warning"]
            text: page.values.status || ""
        }
        SettingsTextButton {
            visible: (page.values.buttonId || "") !== ""
            Layout.alignment: Qt.AlignVCenter
            Layout.topMargin: 0.5 * Theme.rem
            bordered: true
            elementId: page.values.buttonId || ""
            caption: page.values.buttonCaption || ""
            onClicked: page.view.permissionButton(elementId)
        }
    }
}
