import QtQuick
import Qt.labs.qmlmodels
import Velk

// The open conversation's timeline: "messages", bottom-aligned and
// following its end, with the day of the top row and the count of new
// rows below floating over it.
Item {
    id: timeline
    required property QtObject model
    readonly property QtObject rows: model.rows
    readonly property ListView list: list
    readonly property real rem: Theme.rem

    Connections {
        target: timeline.model
        function onScrollToRow(row) {
            endMove.flush()
            list.following = false
            list.positionViewAtIndex(row, ListView.Contain)
        }
        function onScrollToEnd() { list.toEnd() }
    }
    Connections {
        target: timeline.rows
        // An update that found the list at its end keeps it there: moved
        // once, before the next frame, however many updates come first.
        function onFollowEnd() { endMove.request() }
        // A reset that keeps the list at its end: until that move the list
        // has no height and no buffer, so it lays out no rows at its top
        // only to drop them for those at the end.
        function onResettingAtEnd() {
            list.buffered = false
            list.jumping = true
        }
    }
    BeforeFrame {
        id: endMove
        onDue: list.toEnd()
    }

    SelectionArea { list: list; window: timeline.model }
    ListView {
        id: list
        objectName: "messages"
        width: parent.width
        height: jumping ? 0 : parent.height
        clip: true
        cacheBuffer: buffered ? 400 : 0
        // Rows scrolled out are kept and refilled, not made again.
        reuseItems: true
        // No current row: with one, the list keeps the first row made and
        // moves its (empty) highlight towards it, a frame at a time, for
        // seconds after a long conversation opens at its end.
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        model: timeline.rows
        // Content shorter than the view sits at its bottom.
        topMargin: Math.max(0, height - contentHeight)
        header: Item { height: 0.5 * timeline.rem }
        footer: Item { height: 0.5 * timeline.rem }
        Accessible.role: Accessible.List
        Accessible.name: "messages"
        // Shows its end: set on reaching it, cleared by a move up (rows laid
        // out above move the origin, not the place). Rows growing as they
        // are drawn keep a following list at its end.
        property bool following: true
        property real place: contentY - originY
        // The row at the top edge, also while the list follows its end, so
        // the day pill names the day of what is seen there.
        property int topIndex: 0
        function updateTop() { topIndex = Math.max(0, indexAt(0, contentY + 1)) }
        function keepEnd() { if (following && !atYEnd && !endMove.pending) positionViewAtEnd() }
        property bool jumping: false
        property bool buffered: true
        function toEnd() {
            following = true
            positionViewAtEnd()
            if (!jumping) return
            // At the end with no height, the last row alone is laid out;
            // then with its height, the rows above it; then the buffer.
            jumping = false
            positionViewAtEnd()
            // The buffer's rows wait until this frame is out.
            if (Window.window) bufferAfterFrame.enabled = true
            else buffered = true
        }
        Connections {
            id: bufferAfterFrame
            target: list.Window.window
            enabled: false
            function onFrameSwapped() {
                bufferAfterFrame.enabled = false
                list.buffered = true
            }
        }

        onFollowingChanged: {
            timeline.rows.setListAtEnd(following)
            Qt.callLater(updateTop)
        }
        onMovementStarted: following = false
        onMovementEnded: if (atYEnd) following = true
        onAtYEndChanged: {
            if (atYEnd && !moving) following = true
            else if (following && !moving) Qt.callLater(keepEnd)
        }
        onContentYChanged: {
            if (contentY - originY < place - 1 && !atYEnd) following = false
            place = contentY - originY
            Qt.callLater(updateTop)
            timeline.rows.scrolling = true
            rest.restart()
        }
        // The rows take the hover again once the list has stood still.
        Timer {
            id: rest
            interval: 150
            onTriggered: timeline.rows.scrolling = false
        }
        onContentHeightChanged: if (following && !atYEnd) Qt.callLater(keepEnd)
        onCountChanged: Qt.callLater(updateTop)
        // First and continuation messages each have a pool of kept rows of
        // their own, so a reused row rarely changes its layout.
        delegate: DelegateChooser {
            role: "shape"
            DelegateChoice { roleValue: "first"; ListRow {} }
            DelegateChoice { roleValue: "continuation"; ListRow {} }
            DelegateChoice { ListRow {} }
        }
        component ListRow: TimelineRow {
            width: ListView.view.width
            rows: timeline.rows
            window: timeline.model
        }

        // The row under the pointer, and the row whose tools show: kept
        // while the pointer is over the tools.
        property Item hoveredRow: null
        property Item toolsRow: null
        function rowHovered(row, hovered) {
            if (hovered) hoveredRow = row
            else if (hoveredRow === row) hoveredRow = null
            // After the whole move: a row left for its own tools keeps them.
            Qt.callLater(showTools)
        }
        function showTools() { if (!toolsHover.hovered) toolsRow = hoveredRow }

        // The hover tools of the row under the pointer, one bar for the
        // list among its rows, above the row's top right corner.
        Loader {
            id: toolsBar
            parent: list.contentItem
            readonly property Item target: list.toolsRow
            // Asked of the model for the hovered row only.
            readonly property var tools: target !== null && !target.pooled && !!target.row.hasTools
                ? timeline.rows.tools(target.index) : null
            // What the bar shows for a moment while its row goes away.
            readonly property var none: ({ quick: [], react: {}, reply: {}, more: {} })
            active: tools !== null
            z: 10
            x: target ? target.x + target.width - width - timeline.rem : 0
            y: target ? target.y - 0.75 * timeline.rem : 0
            sourceComponent: RowTools {
                tools: toolsBar.tools !== null ? toolsBar.tools : toolsBar.none
                row: toolsBar.target ? toolsBar.target.index : -1
                rows: timeline.rows
            }
            HoverHandler {
                id: toolsHover
                onHoveredChanged: if (!hovered) Qt.callLater(list.showTools)
            }
        }
    }

    // While the list moves, the pointer's hover, delivered anew on every
    // frame, stops here: it no longer visits the rows sliding under it,
    // whose hover rests then anyway, nor every item above them. Presses
    // and the wheel go through.
    Item {
        anchors.fill: list
        visible: timeline.rows.scrolling
        HoverHandler { blocking: true }
    }

    Item {
        y: 0.375 * timeline.rem
        width: parent.width
        readonly property string text: { timeline.rows.revision; return timeline.rows.dayPill(list.topIndex) }
        visible: text.length > 0
        Rectangle {
            objectName: "day-pill"
            Accessible.role: Accessible.StaticText
            Accessible.name: dayText.text
            anchors.horizontalCenter: parent.horizontalCenter
            width: dayText.implicitWidth + 2 * 0.625 * timeline.rem
            height: dayText.implicitHeight + 2 * 0.125 * timeline.rem
            radius: height / 2
            color: Theme.colors["panel"]
            border.width: 1
            border.color: Theme.colors["rule"]
            Text {
                id: dayText
                anchors.centerIn: parent
                text: parent.parent.text
                color: Theme.colors["muted"]
                font.pixelSize: 0.6875 * timeline.rem
                font.weight: 700
            }
        }
    }

    Rectangle {
        id: newPill
        objectName: "new-pill"
        visible: timeline.rows.newPill.length > 0
        Accessible.role: Accessible.Button
        Accessible.name: newText.text
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0.5 * timeline.rem
        width: newText.implicitWidth + 2 * 0.75 * timeline.rem
        height: newText.implicitHeight + 2 * 0.25 * timeline.rem
        radius: height / 2
        color: Theme.colors["signal"]
        Text {
            id: newText
            anchors.centerIn: parent
            text: timeline.rows.newPill
            color: Theme.colors["ground"]
            font.pixelSize: 0.75 * timeline.rem
            font.weight: 700
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onPressedChanged: if (pressed) timeline.rows.pressNewPill()
        }
    }
}
