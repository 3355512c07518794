import QtQuick
import Velk

// The organisation tiles at the window's left edge, while other
// organisations are signed in.
Rectangle {
    id: rail

    required property QtObject orgs
    readonly property real rem: Theme.rem
    readonly property int count: tiles.count

    objectName: "orgs"
    Accessible.role: Accessible.List
    Accessible.name: "Organisations"
    color: "transparent"
    implicitWidth: 3.75 * rem

    Column {
        y: 2.25 * rail.rem
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0.75 * rail.rem
        Repeater {
            id: tiles
            model: rail.orgs.tiles
            delegate: Rectangle {
                id: tile
                required property var model
                objectName: model.elementId
                Accessible.role: model.accessibleRole
                Accessible.name: model.accessibleName
                Accessible.onPressAction: rail.orgs.tile_clicked(model.name)
                width: 2.25 * rail.rem + 0.25 * rail.rem + 4
                height: width
                radius: 0.625 * rail.rem
                color: "transparent"
                border.width: 2
                border.color: model.borderColor

                Rectangle {
                    objectName: "org-initials:" + tile.model.name
                    anchors.centerIn: parent
                    width: 2.25 * rail.rem
                    height: width
                    radius: 0.5 * rail.rem
                    color: tile.model.tileColor
                    Text {
                        anchors.centerIn: parent
                        text: tile.model.initials
                        textFormat: Text.PlainText
                        font.pixelSize: 0.875 * rail.rem
                        font.bold: true
                        color: tile.model.initialsColor
                    }
                }
                Rectangle {
                    objectName: "org-badge:" + tile.model.name
                    visible: tile.model.badge !== ""
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: -0.25 * rail.rem
                    anchors.rightMargin: -0.375 * rail.rem
                    width: Math.max(1.125 * rail.rem, count.implicitWidth + 0.625 * rail.rem)
                    height: count.implicitHeight
                    radius: height / 2
                    color: tile.model.badgeColor
                    Text {
                        id: count
                        anchors.centerIn: parent
                        text: tile.model.badge
                        textFormat: Text.PlainText
                        font.pixelSize: 0.6875 * rail.rem
                        font.bold: true
                        color: tile.model.badgeTextColor
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: rail.orgs.tile_clicked(tile.model.name) }
            }
        }
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.colors["rule"]
    }
}
