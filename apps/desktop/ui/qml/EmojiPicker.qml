import QtQuick
import Velk

// The emoji picker: the search field, a tab per section, and the grid of
// section headers and runs of up to nine emoji, or "No emoji match.".
Item {
    id: panel

    required property EmojiPickerView view

    objectName: view.panelId
    width: 22.5 * Theme.rem
    height: 25 * Theme.rem
    Accessible.role: Accessible.Dialog
    Accessible.name: view.panelName
    KeyContext.name: "EmojiPicker"
    KeyContext.target: view

    PopupShadow { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule"]
    }
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton }

    Item {
        id: searchBox
        width: parent.width
        height: search.height + Theme.rem
        TextInputItem {
            id: search
            x: 0.5 * Theme.rem; y: 0.5 * Theme.rem
            width: parent.width - Theme.rem
            field: panel.view.field
        }
    }
    Item {
        id: strip
        anchors.top: searchBox.bottom
        width: parent.width
        height: tabs.height + 0.375 * Theme.rem + 1
        Row {
            id: tabs
            x: 0.5 * Theme.rem
            spacing: 0.125 * Theme.rem
            Repeater {
                model: panel.view.tabs
                delegate: Rectangle {
                    id: tab
                    required property int index
                    required property string elementId
                    required property string name
                    required property string glyph

                    objectName: elementId
                    implicitWidth: glyphText.implicitWidth + 0.625 * Theme.rem
                    implicitHeight: glyphText.implicitHeight + 0.25 * Theme.rem
                    color: tabPointer.containsMouse ? Theme.selected : "transparent"
                    Accessible.role: Accessible.PageTab
                    Accessible.name: name
                    Text {
                        id: glyphText
                        anchors.centerIn: parent
                        text: tab.glyph
                        textFormat: Text.PlainText
                        font.family: panel.view.emojiFamily
                        font.pixelSize: Theme.rem
                    }
                    MouseArea {
                        id: tabPointer
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.view.clickTab(tab.index)
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.colors["rule"]
        }
    }
    ListView {
        id: grid
        objectName: panel.view.gridId
        visible: !panel.view.empty
        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        x: 0.5 * Theme.rem
        width: parent.width - Theme.rem
        clip: true
        model: panel.view.rows
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            id: gridRow
            required property bool header
            required property string headerText
            required property var cells

            width: grid.width
            height: 2.25 * Theme.rem
            Text {
                visible: gridRow.header
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 0.25 * Theme.rem
                text: gridRow.headerText
                textFormat: Text.PlainText
                font.pixelSize: 0.6875 * Theme.rem
                font.bold: true
                color: Theme.colors["muted"]
            }
            Row {
                visible: !gridRow.header
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0.125 * Theme.rem
                Repeater {
                    model: gridRow.cells
                    delegate: Rectangle {
                        id: cell
                        required property var modelData

                        objectName: modelData.elementId
                        width: 2.25 * Theme.rem
                        height: 2.25 * Theme.rem
                        color: cellPointer.containsMouse ? Theme.selected : "transparent"
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name
                        Text {
                            anchors.centerIn: parent
                            text: cell.modelData.emoji
                            textFormat: Text.PlainText
                            font.family: panel.view.emojiFamily
                            font.pixelSize: 1.375 * Theme.rem
                        }
                        MouseArea {
                            id: cellPointer
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: panel.view.pick(cell.modelData.emoji)
                        }
                    }
                }
            }
        }
        Connections {
            target: panel.view
            function onScrollToRow(row) { grid.positionViewAtIndex(row, ListView.Beginning) }
            function onScrollToTop() { grid.positionViewAtBeginning() }
        }
    }
    Text {
        objectName: panel.view.noneId
        visible: panel.view.empty
        anchors.top: strip.bottom
        padding: Theme.rem
        text: panel.view.noneText
        textFormat: Text.PlainText
        color: Theme.colors["muted"]
    }
}
