import QtQuick
import Velk

// One entry of the settings page list; the current one on the selected
// tint in bold, every one tinted under the pointer.
Rectangle {
    id: entry

    required property string elementId
    required property string label
    required property bool current
    required property int weight
    signal clicked()

    objectName: elementId
    implicitWidth: caption.implicitWidth + 1.25 * Theme.rem
    implicitHeight: caption.implicitHeight + 0.625 * Theme.rem
    radius: 0.25 * Theme.rem
    color: hover.hovered || current ? Theme.selected : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: label
    Accessible.selected: current
    Accessible.onPressAction: entry.clicked()

    Text {
        id: caption
        x: 0.625 * Theme.rem
        anchors.verticalCenter: parent.verticalCenter
        text: entry.label
        color: Theme.colors["text"]
        font.family: "JetBrains Mono"
        font.weight: entry.weight
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: entry.clicked() }
}
