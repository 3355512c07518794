import QtQuick
import Velk

// The shortcuts sheet on its dimmed backdrop. The sheet keeps left presses;
// the backdrop takes no pointer input, and the window's filter closes the
// sheet on a left press outside it.
Rectangle {
    id: backdrop

    required property QtObject overlays
    readonly property real rem: Theme.rem
    readonly property Item panel: sheet

    objectName: "shortcuts-backdrop"
    color: Qt.rgba(0, 0, 0, 0.3)

    Rectangle {
        id: sheet
        objectName: "shortcuts"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4.375 * backdrop.rem
        width: 26.25 * backdrop.rem
        height: column.implicitHeight + 2 * backdrop.rem
        radius: 0.5 * backdrop.rem
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule-strong"]
        Accessible.role: Accessible.Dialog
        Accessible.name: backdrop.overlays.shortcutsTitle
        PopupShadow { anchors.fill: parent; cornerRadius: parent.radius; z: -1 }
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton }

        Column {
            id: column
            x: backdrop.rem
            y: backdrop.rem
            width: parent.width - 2 * backdrop.rem
            spacing: 0.125 * backdrop.rem
            Text {
                width: parent.width
                bottomPadding: 0.5 * backdrop.rem
                text: backdrop.overlays.shortcutsTitle
                font.bold: true
                font.pixelSize: 0.875 * backdrop.rem
                color: Theme.colors["text"]
            }
            Repeater {
                model: backdrop.overlays.shortcutRows
                delegate: Item {
                    id: row
                    required property var modelData
                    objectName: modelData.elementId
                    width: column.width
                    height: Math.max(description.implicitHeight, caps.implicitHeight) + 0.25 * backdrop.rem
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.description + " " + modelData.caps.join("+")
                    Text {
                        id: description
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.description
                        font.pixelSize: 0.8125 * backdrop.rem
                        color: Theme.colors["text"]
                    }
                    Row {
                        id: caps
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0.25 * backdrop.rem
                        Repeater {
                            model: row.modelData.caps
                            delegate: Rectangle {
                                required property string modelData
                                objectName: "cap"
                                width: capText.implicitWidth + 0.75 * backdrop.rem
                                height: capText.implicitHeight + 0.125 * backdrop.rem
                                radius: 0.25 * backdrop.rem
                                color: Theme.selected
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData
                                Text {
                                    id: capText
                                    anchors.centerIn: parent
                                    text: parent.modelData
                                    font.family: "JetBrains Mono"
                                    font.pixelSize: 0.75 * backdrop.rem
                                    color: Theme.colors["muted"]
                                }
                            }
                        }
                    }
                }
            }
            Text {
                width: parent.width
                topPadding: 0.625 * backdrop.rem
                text: backdrop.overlays.shortcutsFooter
                wrapMode: Text.Wrap
                font.pixelSize: 0.6875 * backdrop.rem
                color: Theme.colors["muted"]
            }
        }
    }
}
