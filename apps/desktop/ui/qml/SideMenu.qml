import QtQuick
import Velk

// The sidebar entry's menu at the point it opened, with its one entry.
Item {
    id: backdrop

    required property QtObject overlays
    readonly property var menu: overlays.sideMenu
    readonly property Item panel: box
    // The stored point is in window coordinates.
    readonly property point at: mapFromItem(null, menu.x, menu.y)

    objectName: "side-menu-backdrop"

    Rectangle {
        id: box
        objectName: "side-menu"
        x: backdrop.at.x
        y: backdrop.at.y
        width: Math.max(10 * Theme.rem, star.implicitWidth + 2)
        height: star.implicitHeight + 0.5 * Theme.rem + 2
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule-strong"]
        Accessible.role: Accessible.PopupMenu
        Accessible.name: backdrop.menu.label
        PopupShadow { anchors.fill: parent; medium: true; z: -1 }

        OverlayMenuEntry {
            id: star
            x: 1
            y: 0.25 * Theme.rem + 1
            width: parent.width - 2
            elementId: "side-menu:star"
            label: backdrop.menu.label
            onActivated: backdrop.overlays.clickSideMenuStar()
        }
    }
}
