import QtQuick
import Velk

// The Agents page: asking vorod, vorod not answering, or the three choices
// with the warning before anyone and the description of the mode in force.
Column {
    id: page

    required property SettingsViewModel view
    readonly property var values: view.agents

    SettingsHeading { text: page.view.headings[4] }
    SettingsNote {
        objectName: "settings:queries"
        visible: text !== ""
        width: page.width
        text: page.values.status || ""
    }
    Column {
        visible: (page.values.status || "") === ""
        width: page.width
        Repeater {
            model: page.values.optionIds || []
            delegate: SettingsToggle {
                required property string modelData
                elementId: modelData
                value: page.view.toggles[modelData] || ({})
                onClicked: page.view.toggle(modelData)
            }
        }
        Item {
            visible: page.values.confirm === true
            width: page.width
            implicitHeight: visible ? warning.implicitHeight + 0.375 * Theme.rem : 0
            Rectangle {
                y: 0.375 * Theme.rem
                width: 2
                height: warning.implicitHeight
                color: Theme.colors["warning"]
            }
            Column {
                id: warning
                y: 0.375 * Theme.rem
                x: 2
                width: parent.width - 2
                padding: 0.5 * Theme.rem
                SettingsNote {
                    objectName: "settings:anyone-warning"
                    width: warning.width - 2 * warning.padding
                    color: Theme.colors["text"]
                    text: page.values.warning || ""
                }
                Row {
                    topPadding: 0.375 * Theme.rem
                    spacing: 0.75 * Theme.rem
                    SettingsTextButton {
                        elementId: "settings:allow-anyone"
                        caption: page.values.allowCaption || ""
                        textColor: page.values.allowColor || Theme.colors["warning"]
                        onClicked: page.view.allowAnyone()
                    }
                    SettingsTextButton {
                        elementId: "settings:keep-queries"
                        caption: page.values.keepCaption || ""
                        textColor: page.values.keepColor || Theme.colors["muted"]
                        onClicked: page.view.keepQueries()
                    }
                }
            }
        }
        Column {
            topPadding: 0.375 * Theme.rem
            width: page.width
            Repeater {
                model: page.values.description || []
                delegate: SettingsNote {
                    required property string modelData
                    width: page.width
                    color: page.values.descriptionColor || Theme.colors["muted"]
                    text: modelData
                    // An empty line keeps its height.
                    height: text === "" ? font.pixelSize * 1.2 : implicitHeight
                }
            }
        }
    }
}
