import QtQuick
import Velk

// The switcher's backdrop: drawn, but it takes no pointer input.
Item {
    id: backdrop

    required property SwitcherView view
    readonly property Item panel: switcher

    objectName: "switcher-backdrop"
    // Its field takes the keys while it is open.
    Component.onCompleted: switcher.nextItemInFocusChain(true).forceActiveFocus()

    Switcher {
        id: switcher
        view: backdrop.view
        anchors.horizontalCenter: parent.horizontalCenter
        y: 5.625 * Theme.rem
    }
}
