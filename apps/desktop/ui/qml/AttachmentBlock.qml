import QtQuick
import Velk

// A shared file: a picture box, the line of a removed picture, or a file
// box with its size and a text file's first lines. A click asks to open it.
Item {
    id: block
    required property var piece
    signal openFile(string url)
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    objectName: piece.kind === "removed" ? "" : piece.id
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 0.25 * Theme.rem
    Accessible.role: piece.kind === "removed" ? Accessible.StaticText : Accessible.Button
    Accessible.name: piece.kind === "removed" ? piece.text : piece.kind === "file" ? piece.name : "Open picture"

    Loader {
        id: content
        y: 0.25 * Theme.rem
        sourceComponent: block.piece.kind === "picture" ? picture : block.piece.kind === "file" ? box : removed
    }

    Component {
        id: removed
        Text {
            text: block.piece.text
            color: Theme.colors["muted"]
            font.pixelSize: 0.75 * Theme.rem
        }
    }

    Component {
        id: picture
        Rectangle {
            width: block.piece.widthRem * Theme.rem
            height: block.piece.heightRem * Theme.rem
            radius: 0.375 * Theme.rem
            clip: true
            color: block.tint(Theme.colors["muted"], 0.15)
            Rectangle {
                visible: block.piece.video
                anchors.centerIn: parent
                width: 2.75 * Theme.rem
                height: width
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.55)
                Text {
                    anchors.centerIn: parent
                    text: "▶"
                    color: "white"
                    font.pixelSize: 1.125 * Theme.rem
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: block.openFile(block.piece.url)
            }
        }
    }

    Component {
        id: box
        Rectangle {
            width: Math.min(25 * Theme.rem, column.implicitWidth + 1.25 * Theme.rem)
            height: column.implicitHeight + 1.25 * Theme.rem
            radius: 0.375 * Theme.rem
            color: "transparent"
            border.width: 1
            border.color: block.tint(Theme.colors["muted"], 0.4)
            Column {
                id: column
                x: 0.625 * Theme.rem
                y: 0.625 * Theme.rem
                spacing: 0.125 * Theme.rem
                Text { text: block.piece.name; color: Theme.colors["body"] }
                Text { text: block.piece.sizeLine; color: Theme.colors["muted"]; font.pixelSize: 0.6875 * Theme.rem }
                Rectangle {
                    visible: block.piece.preview.length > 0
                    width: lines.implicitWidth + Theme.rem
                    height: lines.implicitHeight + Theme.rem
                    radius: 0.25 * Theme.rem
                    color: block.tint(Theme.colors["muted"], 0.1)
                    Column {
                        id: lines
                        x: 0.5 * Theme.rem
                        y: 0.5 * Theme.rem
                        Repeater {
                            model: block.piece.preview
                            Text {
                                required property string modelData
                                text: modelData
                                color: Theme.colors["body"]
                                font.family: "JetBrains Mono"
                                font.pixelSize: 0.6875 * Theme.rem
                            }
                        }
                        Text {
                            visible: block.piece.more
                            text: "…"
                            color: Theme.colors["muted"]
                            font.pixelSize: 0.6875 * Theme.rem
                        }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: block.openFile(block.piece.url)
            }
        }
    }
}
