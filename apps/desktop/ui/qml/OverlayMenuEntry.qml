import QtQuick
import Velk

// One entry of the message menu or the side menu: it keeps left presses
// and acts on a click.
Rectangle {
    id: entry

    required property string elementId
    required property string label
    signal activated()

    objectName: elementId
    implicitWidth: entryText.implicitWidth + 1.5 * Theme.rem
    implicitHeight: entryText.implicitHeight + 0.5 * Theme.rem
    color: pointer.containsMouse ? Theme.selected : "transparent"
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.onPressAction: entry.activated()

    Text {
        id: entryText
        x: 0.75 * Theme.rem
        anchors.verticalCenter: parent.verticalCenter
        text: entry.label
        font.pixelSize: 0.8125 * Theme.rem
        color: Theme.colors["text"]
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton
        onClicked: entry.activated()
    }
}
