import QtQuick
import Velk

// The new-message popup: the title, the "To:" line with a chip per chosen
// person and the name field, up to eight suggestions, and the hint.
Item {
    id: panel

    required property ComposeView view

    objectName: view.panelId
    width: 30 * Theme.rem
    implicitHeight: column.implicitHeight
    height: implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: view.panelName
    KeyContext.name: "Compose"
    KeyContext.target: view

    PopupShadow { anchors.fill: parent; cornerRadius: 0.5 * Theme.rem }
    Rectangle {
        anchors.fill: parent
        radius: 0.5 * Theme.rem
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule-strong"]
    }
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton }

    Column {
        id: column
        width: parent.width

        Text {
            text: panel.view.title
            textFormat: Text.PlainText
            font.bold: true
            color: Theme.colors["text"]
            leftPadding: 0.875 * Theme.rem
            rightPadding: 0.875 * Theme.rem
            topPadding: 0.75 * Theme.rem
        }
        Item {
            width: parent.width
            implicitHeight: to.implicitHeight + Theme.rem
            WrapRow {
                id: to
                objectName: "compose:to"
                x: 0.5 * Theme.rem; y: 0.5 * Theme.rem
                width: parent.width - Theme.rem
                spacing: 0.375 * Theme.rem
                lastMinimumWidth: 10 * Theme.rem

                Text {
                    text: panel.view.toLabel
                    textFormat: Text.PlainText
                    color: Theme.colors["muted"]
                }
                Repeater {
                    model: panel.view.chips
                    delegate: Rectangle {
                        id: chip
                        required property int index
                        required property string elementId
                        required property string label
                        required property string removeId
                        required property string removeName

                        objectName: elementId
                        implicitWidth: chipRow.implicitWidth + 0.75 * Theme.rem
                        implicitHeight: chipRow.implicitHeight + 0.125 * Theme.rem
                        radius: 0.25 * Theme.rem
                        color: Theme.selected
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 0.25 * Theme.rem
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.label
                                textFormat: Text.PlainText
                                color: Theme.colors["text"]
                            }
                            Text {
                                objectName: chip.removeId
                                anchors.verticalCenter: parent.verticalCenter
                                text: panel.view.removeGlyph
                                textFormat: Text.PlainText
                                color: removePointer.containsMouse ? Theme.colors["text"] : Theme.colors["muted"]
                                Accessible.role: Accessible.Button
                                Accessible.name: chip.removeName
                                MouseArea {
                                    id: removePointer
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: panel.view.removeChip(chip.index)
                                }
                            }
                        }
                    }
                }
                Item {
                    objectName: "compose:field"
                    implicitHeight: name.implicitHeight
                    TextInputItem {
                        id: name
                        width: parent.width
                        field: panel.view.field
                    }
                }
            }
        }
        Repeater {
            model: panel.view.suggestions
            delegate: PickerRow {
                width: column.width
                onClicked: panel.view.clickSuggestion(index)
            }
        }
        Text {
            objectName: panel.view.hintId
            text: panel.view.hint
            textFormat: Text.PlainText
            font.pixelSize: 0.6875 * Theme.rem
            color: Theme.colors["muted"]
            leftPadding: 0.875 * Theme.rem
            rightPadding: 0.875 * Theme.rem
            bottomPadding: 0.625 * Theme.rem
        }
    }
}
