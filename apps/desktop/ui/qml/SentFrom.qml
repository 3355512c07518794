import QtQuick
import Velk

// "sent-from:{row}": the sending client's short name, the whole as a tooltip.
RowElement {
    id: note
    required property var piece
    el: piece.box
    textColor: Theme.colors["muted"]
    textSize: 0.6875 * Theme.rem
    Loader {
        active: note.hovered
        sourceComponent: TextTooltip { visible: true; text: note.piece.tooltip }
    }
}
