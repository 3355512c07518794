import QtQuick
import Velk

// "sender:{nick}": the sender's name in its colour with an agent's detail
// or the kind's pill. A press opens the person popover at the press;
// hovering shows the person.
Item {
    id: line
    required property var sender
    required property QtObject rows
    // Hover rests while the list scrolls.
    readonly property bool hoverable: !rows || !rows.scrolling
    objectName: sender.id
    Accessible.role: Accessible.Button
    Accessible.name: sender.name.caption
    implicitWidth: names.implicitWidth
    implicitHeight: names.implicitHeight

    Row {
        id: names
        spacing: 0.375 * Theme.rem
        // The name is a bold caption with no box of its own, so a plain
        // text draws it: a refilled row re-evaluates a few bindings, not
        // an element's box, rule and hover styles.
        Text {
            readonly property var el: line.sender.name
            objectName: el.elementId || ""
            Accessible.role: Accessible.NoRole
            Accessible.name: el.name || el.caption
            text: el.caption
            textFormat: Text.PlainText
            color: el.color && el.color.a > 0 ? el.color : Theme.colors["text"]
            font.pixelSize: el.textSize || 0.8125 * Theme.rem
            font.weight: el.weight || 400
        }
        // Made only when the sender has them.
        Loader {
            active: !!line.sender.detail
            visible: active
            sourceComponent: RowElement { el: line.sender.detail; textColor: Theme.colors["muted"]; hoverable: line.hoverable }
        }
        Loader {
            active: !!line.sender.pill
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: RowElement { el: line.sender.pill; hoverable: line.hoverable }
        }
    }

    HoverHandler {
        enabled: line.hoverable
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: line.rows.hoverPerson(line.sender.nick, line.sender.second || "", hovered)
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.WithinBounds
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onPressedChanged: if (pressed) {
            const p = line.mapToItem(null, point.position.x, point.position.y)
            line.rows.pressSender(line.sender.nick, line.sender.second || "", p.x, p.y)
        }
    }
}
