import QtQuick
import Velk

// The line over an activity: the actor with its detail as a tooltip, the
// label and the time, wrapping.
Flow {
    id: header
    required property var header
    spacing: 0.25 * Theme.rem

    RowElement {
        id: actor
        visible: !!header.header.actor
        el: header.header.actor || ({})
        textSize: 0.8125 * Theme.rem
        Loader {
            active: actor.hovered && !!header.header.tooltip
            sourceComponent: TextTooltip { visible: true; text: header.header.tooltip || "" }
        }
    }
    Text {
        text: header.header.label || ""
        textFormat: Text.PlainText
        color: Theme.colors["muted"]
        font.pixelSize: 0.8125 * Theme.rem
    }
    Text {
        visible: !!header.header.time
        text: header.header.time || ""
        color: Theme.colors["muted"]
        font.pixelSize: 0.6875 * Theme.rem
    }
}
