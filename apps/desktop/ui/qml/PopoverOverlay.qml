import QtQuick
import Velk

// The person popover at the point it opened: the card and, unless it is the
// user's own, the button that opens a conversation. The box keeps left
// presses; the backdrop takes no pointer input.
Item {
    id: backdrop

    required property QtObject overlays
    readonly property var popover: overlays.popover
    readonly property real rem: Theme.rem
    readonly property Item panel: box
    // The stored point is in window coordinates.
    readonly property point at: mapFromItem(null, popover.x, popover.y)

    objectName: "popover-backdrop"

    Item {
        id: box
        x: backdrop.at.x
        y: backdrop.at.y
        width: card.width
        height: column.implicitHeight
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton }

        Column {
            id: column
            width: parent.width
            Item {
                objectName: "popover-card"
                width: card.width
                height: card.implicitHeight
                Accessible.role: Accessible.Dialog
                Accessible.name: card.card.name || ""
                ProfileCard {
                    id: card
                    card: backdrop.popover.card || ({})
                }
            }
            Item {
                visible: backdrop.popover.button !== ""
                width: 1
                height: 0.625 * backdrop.rem
            }
            Rectangle {
                objectName: "popover:message"
                visible: backdrop.popover.button !== ""
                width: buttonText.implicitWidth + 1.25 * backdrop.rem
                height: buttonText.implicitHeight + 0.5 * backdrop.rem
                radius: 0.25 * backdrop.rem
                color: Theme.colors["signal"]
                Accessible.role: Accessible.Button
                Accessible.name: buttonText.text
                Accessible.onPressAction: backdrop.overlays.clickPopoverButton()
                Text {
                    id: buttonText
                    anchors.centerIn: parent
                    text: backdrop.popover.button
                    font.bold: true
                    font.pixelSize: 0.8125 * backdrop.rem
                    color: Theme.colors["on-signal"]
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: backdrop.overlays.clickPopoverButton()
                }
            }
        }
    }
}
