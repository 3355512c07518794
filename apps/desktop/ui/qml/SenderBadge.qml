import QtQuick
import Velk

// The square left of a message: a person's avatar, an agent's or a
// machine's round badge with the owner in the corner, or an app's letters.
Item {
    id: badge
    required property var piece
    // The window model whose pictures a person's avatar shows.
    property QtObject window: null
    objectName: piece.id
    width: 2.25 * Theme.rem
    height: width
    Accessible.role: Accessible.Graphic
    Accessible.name: piece.name

    // A person's picture, or their initials until it has arrived.
    Avatar {
        visible: badge.piece.kind === "person"
        window: visible ? badge.window : null
        nick: visible ? badge.piece.nick || "" : ""
        size: 36
    }

    // An agent's or an app's badge; a person's row makes none.
    Loader {
        active: badge.piece.kind === "agent" || badge.piece.kind === "app"
        anchors.fill: parent
        sourceComponent: badge.piece.kind === "agent" ? agent : app
    }

    Component {
        id: agent
        Rectangle {
            radius: width / 2
            color: badge.piece.circle || "transparent"
            Text {
                anchors.centerIn: parent
                text: badge.piece.glyph || ""
                color: "white"
                font.pixelSize: 1.125 * Theme.rem
            }
            // The owner's avatar at 15 px in the corner.
            Rectangle {
                width: 15 + 4
                height: width
                radius: width / 2
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: -0.1875 * Theme.rem
                anchors.bottomMargin: -0.1875 * Theme.rem
                border.width: 2
                border.color: Theme.colors["ground"]
                color: Theme.colors["pill-ground"]
                Text {
                    anchors.centerIn: parent
                    text: (badge.piece.owner || "").charAt(0).toUpperCase()
                    color: Theme.colors["text"]
                    font.pixelSize: 9
                }
            }
        }
    }

    Component {
        id: app
        Rectangle {
            radius: 0.375 * Theme.rem
            color: Theme.colors["pill-ground"]
            Text {
                anchors.centerIn: parent
                text: badge.piece.text || ""
                color: Theme.colors["text"]
                font.weight: 700
                font.pixelSize: 0.6875 * Theme.rem
            }
        }
    }
}
