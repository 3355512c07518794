import QtQuick
import Velk

// The jump-to popup: the search field, then up to twelve rows, one of them
// highlighted, or "Nothing matches.".
Item {
    id: panel

    required property SwitcherView view

    objectName: view.panelId
    width: 28.75 * Theme.rem
    implicitHeight: column.implicitHeight
    height: implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: view.panelName
    KeyContext.name: "Switcher"
    KeyContext.target: view

    PopupShadow { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule-strong"]
    }
    // Left presses stop at the panel.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton }

    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            implicitHeight: search.height + Theme.rem
            TextInputItem {
                id: search
                x: 0.5 * Theme.rem; y: 0.5 * Theme.rem
                width: parent.width - Theme.rem
                field: panel.view.field
            }
        }
        Text {
            objectName: panel.view.noneId
            visible: panel.view.empty
            text: panel.view.noneText
            textFormat: Text.PlainText
            color: Theme.colors["muted"]
            leftPadding: 0.75 * Theme.rem
            rightPadding: 0.75 * Theme.rem
            bottomPadding: 0.625 * Theme.rem
        }
        Repeater {
            model: panel.view.rows
            delegate: PickerRow {
                width: column.width
                onClicked: panel.view.click(index)
            }
        }
    }
}
