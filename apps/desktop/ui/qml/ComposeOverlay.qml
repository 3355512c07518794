import QtQuick
import Velk

// The new-message view's backdrop: drawn, but it takes no pointer input.
Item {
    id: backdrop

    required property ComposeView view
    readonly property Item panel: compose

    objectName: "compose-backdrop"

    Compose {
        id: compose
        view: backdrop.view
        anchors.horizontalCenter: parent.horizontalCenter
        y: 5.625 * Theme.rem
    }
}
