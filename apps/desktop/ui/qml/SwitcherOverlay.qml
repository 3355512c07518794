import QtQuick
import Velk

// The switcher's backdrop: drawn, but it takes no pointer input.
Item {
    id: backdrop

    required property SwitcherView view
    readonly property Item panel: switcher

    objectName: "switcher-backdrop"

    Switcher {
        id: switcher
        view: backdrop.view
        anchors.horizontalCenter: parent.horizontalCenter
        y: 5.625 * Theme.rem
    }
}
