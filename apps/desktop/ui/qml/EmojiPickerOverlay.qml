import QtQuick
import Velk

// The emoji picker's backdrop, the one that blocks the pointer: it takes
// every press and the wheel, so nothing beneath is hovered or pressed; the
// window's filter closes the picker on a left press outside it.
MouseArea {
    id: backdrop

    required property EmojiPickerView view
    readonly property Item panel: picker

    objectName: "picker-backdrop"
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    onWheel: (wheel) => { wheel.accepted = true }

    EmojiPicker {
        id: picker
        view: backdrop.view
        anchors.right: parent.right
        anchors.rightMargin: 18.75 * Theme.rem
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4.5 * Theme.rem
    }
}
