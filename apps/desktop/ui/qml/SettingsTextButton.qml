import QtQuick
import Velk

// A text button of the settings pages: its caption is its text and its
// name; a border only where the page asks for one.
Rectangle {
    id: button

    property string elementId
    property string caption
    property color textColor: Theme.colors["text"]
    property bool bordered: false
    signal clicked()

    objectName: elementId
    implicitWidth: text.implicitWidth + (bordered ? 1.25 * Theme.rem : 0)
    implicitHeight: text.implicitHeight + (bordered ? 0.5 * Theme.rem : 0)
    color: "transparent"
    border.width: bordered ? 1 : 0
    border.color: Theme.colors["rule"]
    Accessible.role: Accessible.Button
    Accessible.name: caption
    Accessible.onPressAction: button.clicked()

    Text {
        id: text
        anchors.centerIn: parent
        text: button.caption
        color: button.textColor
        font.family: "JetBrains Mono"
        font.pixelSize: 0.75 * Theme.rem
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: button.clicked() }
}
