import QtQuick
import Velk

// The quoted line above a reply; a click asks for the replied message.
Item {
    id: reply
    required property var piece
    signal jump(string msgid)
    objectName: piece.quoted ? piece.id : "reply-fallback"
    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight
    Accessible.role: piece.quoted ? Accessible.Link : Accessible.StaticText
    Accessible.name: piece.quoted ? "↪ " + piece.sender + " " + piece.line : piece.fallback

    Row {
        id: line
        spacing: 0.375 * Theme.rem
        Text {
            text: reply.piece.quoted ? "↪" : reply.piece.fallback
            color: Theme.colors[area.containsMouse ? "text" : "muted"]
            font.pixelSize: 0.75 * Theme.rem
        }
        Text {
            visible: reply.piece.quoted
            text: reply.piece.sender || ""
            color: Theme.colors[area.containsMouse ? "text" : "muted"]
            font.pixelSize: 0.75 * Theme.rem
            font.weight: 600
        }
        Text {
            visible: reply.piece.quoted
            // The rest of the row's width, cut with "…".
            width: reply.width > 0 ? Math.max(0, Math.min(implicitWidth, reply.width - x)) : implicitWidth
            text: reply.piece.line || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.colors[area.containsMouse ? "text" : "muted"]
            font.pixelSize: 0.75 * Theme.rem
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: reply.piece.quoted
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: reply.jump(reply.piece.msgid)
    }
}
