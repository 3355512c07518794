import QtQuick
import Velk

// The hovered person's card, left of the details panel; no backdrop and no
// pointer input, so the hover beneath stays.
Item {
    id: layer

    required property QtObject overlays
    readonly property real rem: Theme.rem

    Rectangle {
        id: card
        objectName: "person-card"
        anchors.top: parent.top
        anchors.topMargin: 3.5 * layer.rem
        anchors.right: parent.right
        anchors.rightMargin: (layer.width < 1000 ? 14.25 : 18) * layer.rem
        width: 18.75 * layer.rem
        height: cardText.implicitHeight + 1.5 * layer.rem
        radius: 0.5 * layer.rem
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule"]
        Accessible.role: Accessible.ToolTip
        Accessible.name: cardText.text
        Text {
            id: cardText
            x: 0.75 * layer.rem
            y: 0.75 * layer.rem
            width: parent.width - 1.5 * layer.rem
            text: layer.overlays.personCard.nick ?? ""
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 0.75 * layer.rem
            color: Theme.colors["text"]
            wrapMode: Text.Wrap
        }
    }
}
