import QtQuick
import Velk

// A labelled input of the server form: the label in capitals, in the error
// colour for the field at fault, then the text field.
Column {
    id: box

    // {label, labelColor, atFault, field} from the view; empty for none.
    property var value: ({})

    spacing: 0.25 * Theme.rem

    Text {
        visible: box.value.field !== undefined
        text: box.value.label || ""
        color: box.value.labelColor || Theme.colors["muted"]
        font.family: "JetBrains Mono"
        font.pixelSize: 0.75 * Theme.rem
    }
    TextInputItem {
        visible: box.value.field !== undefined
        width: box.width
        field: box.value.field || null
    }
}
