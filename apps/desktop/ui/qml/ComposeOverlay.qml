import QtQuick
import Velk

// The new-message view's backdrop: drawn, but it takes no pointer input.
Item {
    id: backdrop

    required property ComposeView view
    readonly property Item panel: compose

    objectName: "compose-backdrop"
    // Its field takes the keys while it is open.
    Component.onCompleted: compose.nextItemInFocusChain(true).forceActiveFocus()

    Compose {
        id: compose
        view: backdrop.view
        anchors.horizontalCenter: parent.horizontalCenter
        y: 5.625 * Theme.rem
    }
}
