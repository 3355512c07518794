import QtQuick

// The text selection's drag over a timeline list: a left press on a row's
// text starts it, moves with the button held carry its head over the rows
// under the pointer, and every realised row paints its covered part. It
// lies under the rows, so their own controls take their presses first.
MouseArea {
    id: area
    objectName: "selection-area"
    // The ListView of the rows, and the window model.
    property Item list
    property QtObject window
    readonly property QtObject selection: window ? window.selection : null

    parent: list
    anchors.fill: parent
    acceptedButtons: Qt.LeftButton
    // The list must not take the drag for a flick.
    preventStealing: true

    // The row under a point of this area, its text item and the point there.
    function hit(x, y) {
        const cx = x + list.contentX
        const cy = y + list.contentY
        const row = list.indexAt(cx, cy)
        const delegate = row < 0 ? null : list.itemAt(cx, cy)
        const text = delegate ? selection.textOf(delegate) : null
        const at = text ? area.mapToItem(text, x, y) : Qt.point(0, 0)
        return { row: row, text: text, x: at.x, y: at.y,
                 inside: text !== null && text.contains(Qt.point(at.x, at.y)) }
    }

    function repaint() {
        if (selection && list) selection.paintRows(list)
    }

    onPressed: (mouse) => {
        const h = hit(mouse.x, mouse.y)
        if (!selection || !h.inside) {
            mouse.accepted = false
            return
        }
        selection.press(h.row, h.text, h.x, h.y)
    }
    onPositionChanged: (mouse) => {
        const h = hit(mouse.x, mouse.y)
        if (h.row >= 0) selection.move(h.row, h.text, h.x, h.y)
    }
    onReleased: selection.release()
    onCanceled: selection.release()

    // Under the rows, yet above the list itself, which would take the press
    // for a flick.
    Component.onCompleted: if (list && selection) selection.placeUnder(area, list.contentItem)

    Connections {
        target: area.selection
        function onChanged() { area.repaint() }
    }
    Connections {
        target: area.list
        function onContentYChanged() { area.repaint() }
        function onCountChanged() { area.repaint() }
        function onContentHeightChanged() { area.repaint() }
    }
}
