import QtQuick
import Velk

// One row of a picker's list: the label and, when present, the detail in
// small muted text cut with "…"; tinted while highlighted or hovered.
Rectangle {
    id: row

    required property int index
    required property string elementId
    required property string label
    required property string detail
    required property bool selected
    signal clicked()

    objectName: elementId
    implicitHeight: line.implicitHeight + 0.5 * Theme.rem
    color: selected || pointer.containsMouse ? Theme.selected : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: label
    Accessible.selected: selected

    Row {
        id: line
        x: 0.75 * Theme.rem; y: 0.25 * Theme.rem
        width: parent.width - 1.5 * Theme.rem
        spacing: 0.5 * Theme.rem
        Text {
            id: name
            text: row.label
            textFormat: Text.PlainText
            color: Theme.colors["text"]
        }
        Text {
            visible: row.detail.length > 0
            anchors.baseline: name.baseline
            width: Math.min(implicitWidth, line.width - name.width - line.spacing)
            text: row.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 0.6875 * Theme.rem
            color: Theme.colors["muted"]
        }
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
