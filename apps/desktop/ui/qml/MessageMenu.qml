import QtQuick
import Velk

// The message menu at the point it opened. The backdrop takes no pointer
// input: the window's filter stops a left press there and lets a right
// press travel on after closing the menu.
Item {
    id: backdrop

    required property QtObject overlays
    readonly property var menu: overlays.menu
    readonly property Item panel: box
    // The stored point is in window coordinates.
    readonly property point at: mapFromItem(null, menu.x, menu.y)

    objectName: "menu-backdrop"

    Rectangle {
        id: box
        objectName: "menu"
        x: backdrop.at.x
        y: backdrop.at.y
        width: Math.max(10 * Theme.rem, column.implicitWidth + 2)
        height: column.implicitHeight + 0.5 * Theme.rem + 2
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule-strong"]
        Accessible.role: Accessible.PopupMenu
        Accessible.name: "Message"
        PopupShadow { anchors.fill: parent; medium: true; z: -1 }

        Column {
            id: column
            x: 1
            y: 0.25 * Theme.rem + 1
            width: parent.width - 2
            Repeater {
                model: backdrop.menu.entries
                delegate: OverlayMenuEntry {
                    required property var modelData
                    required property int index
                    width: column.width
                    elementId: modelData.elementId
                    label: modelData.label
                    onActivated: backdrop.overlays.clickMenuEntry(index)
                }
            }
        }
    }
}
