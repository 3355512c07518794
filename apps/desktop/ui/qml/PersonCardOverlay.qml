import QtQuick
import Velk

// The hovered person's card, left of the details panel; no backdrop and no
// pointer input, so the hover beneath stays.
Item {
    id: layer

    required property QtObject overlays
    readonly property real rem: Theme.rem

    Item {
        objectName: "person-card"
        anchors.top: parent.top
        anchors.topMargin: 3.5 * layer.rem
        anchors.right: parent.right
        anchors.rightMargin: (layer.width < 1000 ? 14.25 : 18) * layer.rem
        width: card.width
        height: card.implicitHeight
        Accessible.role: Accessible.ToolTip
        Accessible.name: card.card.name || ""
        ProfileCard {
            id: card
            card: layer.overlays.personCard.card || ({})
        }
    }
}
