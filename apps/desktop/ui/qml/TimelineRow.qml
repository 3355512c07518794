import QtQuick
import Velk

// One row of the timeline list, drawn by its kind.
Item {
    id: delegate
    required property var row
    required property int index
    required property QtObject rows
    property QtObject window: null
    // Kept by the list for reuse: its row is no longer shown.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false
    readonly property bool hovered: loader.item ? !!loader.item.hovered : false
    // The list shows one tool bar, over the hovered row.
    onHoveredChanged: if (ListView.view) ListView.view.rowHovered(delegate, hovered)

    implicitHeight: loader.height
    // Nothing of a row reaches out of it (the tool bar and tooltips are
    // drawn above the list), and the pointer's hover, delivered anew on
    // every frame, looks only into the row it is over.
    clip: true

    Loader {
        id: loader
        width: delegate.width
        sourceComponent: {
            switch (delegate.row.kind) {
            case "day": return day
            case "new-line": return newLine
            case "note": return note
            case "events": return events
            case "activity": return activity
            case "message": return message
            }
            return empty
        }
    }

    Component { id: empty; Item { implicitHeight: 0 } }
    Component {
        id: day
        Item {
            readonly property var el: delegate.row.separator
            implicitHeight: separator.implicitHeight
            Item {
                id: separator
                objectName: parent.el.elementId
                Accessible.role: Accessible.Separator
                Accessible.name: label.text
                x: Theme.rem
                width: parent.width - 2 * Theme.rem
                implicitHeight: label.height + parent.el.padTop + parent.el.padBottom
                Rectangle {
                    x: parent.parent.el.padLeft
                    anchors.verticalCenter: label.verticalCenter
                    width: label.x - 0.625 * Theme.rem - x
                    height: 1
                    color: Theme.colors["rule"]
                }
                Text {
                    id: label
                    x: (parent.width - width) / 2
                    y: parent.parent.el.padTop
                    text: parent.parent.el.caption
                    color: parent.parent.el.color
                    font.pixelSize: parent.parent.el.textSize
                }
                Rectangle {
                    x: label.x + label.width + 0.625 * Theme.rem
                    anchors.verticalCenter: label.verticalCenter
                    width: parent.width - parent.parent.el.padRight - x
                    height: 1
                    color: Theme.colors["rule"]
                }
            }
        }
    }
    Component {
        id: newLine
        Item {
            readonly property var el: delegate.row.divider
            objectName: el.elementId
            Accessible.role: Accessible.Separator
            Accessible.name: el.caption
            implicitHeight: text.height + el.padTop + el.padBottom
            Rectangle {
                x: parent.el.padLeft
                anchors.verticalCenter: text.verticalCenter
                width: text.x - 0.5 * Theme.rem - x
                height: 0.0625 * Theme.rem
                color: parent.el.color
            }
            Text {
                id: text
                x: parent.width - parent.el.padRight - width
                y: parent.el.padTop
                text: parent.el.caption
                color: parent.el.color
                font.pixelSize: parent.el.textSize
                font.weight: parent.el.weight
            }
        }
    }
    Component {
        id: note
        RowElement {
            el: delegate.row.note
            // The spacer column keeps the text under the names.
            indent: 2.5 * Theme.rem + 0.75 * Theme.rem
        }
    }
    Component {
        id: events
        EventsRow { row: delegate.row; index: delegate.index; rows: delegate.rows }
    }
    Component {
        id: activity
        ActivityRow { row: delegate.row; index: delegate.index; rows: delegate.rows }
    }
    Component {
        id: message
        MessageRow {
            row: delegate.row
            index: delegate.index
            rows: delegate.rows
            window: delegate.window
            pooled: delegate.pooled
        }
    }
}
