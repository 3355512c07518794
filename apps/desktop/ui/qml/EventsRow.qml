import QtQuick
import Velk

// "events:{}": the header of a run of agent activity; a press opens or
// closes the run.
Rectangle {
    id: events
    required property var row
    required property int index
    required property QtObject rows
    readonly property var box: row.container
    readonly property real rem: Theme.rem

    objectName: box.elementId
    Accessible.role: Accessible.Button
    Accessible.name: (row.header.actor ? row.header.actor.caption + " " : "") + row.header.label
    implicitHeight: line.height + box.padTop + box.padBottom
    color: hover.hovered ? box.hoverBackground : "transparent"

    HoverHandler { id: hover; enabled: !events.rows || !events.rows.scrolling; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onPressedChanged: if (pressed) events.rows.toggleRun(events.row.key)
    }

    Row {
        id: line
        x: events.box.padLeft
        y: events.box.padTop
        width: events.width - events.box.padLeft - events.box.padRight
        spacing: 0.5 * events.rem
        Text {
            visible: !!events.row.leftTime
            text: events.row.leftTime || ""
            color: Theme.colors["muted"]
            font.pixelSize: 0.625 * events.rem
        }
        RowElement {
            id: glyph
            width: (events.row.leftTime ? 1 : 2.5) * events.rem
            el: events.row.glyph
        }
        Row {
            spacing: 0.25 * events.rem
            ActivityHeader { header: events.row.header }
            Text {
                visible: !!events.row.time
                text: events.row.time || ""
                color: Theme.colors["muted"]
                font.pixelSize: 0.6875 * events.rem
            }
        }
    }
}
