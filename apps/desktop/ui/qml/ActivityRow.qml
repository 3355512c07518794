import QtQuick
import Velk

// "message:{}" of an activity: the kind's glyph, then the header, the text
// and the paths, highlighted for an overlap. A right press opens the
// message menu.
Item {
    id: activity
    required property var row
    required property int index
    required property QtObject rows
    readonly property var box: row.container
    readonly property real rem: Theme.rem

    objectName: box.elementId
    Accessible.role: Accessible.ListItem
    Accessible.name: row.header.label
    implicitHeight: Math.max(glyph.height, column.height + 2 * pad) + box.padTop + box.padBottom
    readonly property real pad: row.highlight ? row.highlight.padTop : 0

    Rectangle {
        anchors.fill: parent
        color: group.hovered ? activity.box.hoverBackground : "transparent"
    }
    HoverHandler { id: group; enabled: !activity.rows || !activity.rows.scrolling }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onPressedChanged: if (pressed) {
            const p = activity.mapToItem(null, point.position.x, point.position.y)
            activity.rows.openMessageMenu(activity.index, p.x, p.y)
        }
    }

    Row {
        x: activity.box.padLeft
        y: activity.box.padTop
        width: activity.width - activity.box.padLeft - activity.box.padRight
        spacing: 0.5 * activity.rem
        Text {
            id: leftTime
            visible: !!activity.row.leftTime
            text: activity.row.leftTime || ""
            color: Theme.colors["muted"]
            font.pixelSize: 0.625 * activity.rem
        }
        RowElement {
            id: glyph
            width: (activity.row.leftTime ? 1 : 2.5) * activity.rem
            el: activity.row.glyph
        }
        Rectangle {
            width: parent.width - glyph.width - (leftTime.visible ? leftTime.width + parent.spacing : 0) - parent.spacing
            height: column.height + 2 * activity.pad
            color: activity.row.highlight ? activity.row.highlight.background : "transparent"
            Rectangle {
                visible: !!activity.row.highlight
                width: activity.row.highlight ? activity.row.highlight.borderPx : 0
                height: parent.height
                color: activity.row.highlight ? activity.row.highlight.borderColor : "transparent"
            }
            Column {
                id: column
                x: activity.pad
                y: activity.pad
                width: parent.width - 2 * activity.pad
                ActivityHeader { width: parent.width; header: activity.row.header }
                RowElement {
                    visible: !!activity.row.text
                    el: activity.row.text || ({})
                }
                RowElement {
                    visible: !!activity.row.paths
                    width: parent.width
                    elide: true
                    el: activity.row.paths || ({})
                    family: "JetBrains Mono"
                }
            }
        }
    }
}
