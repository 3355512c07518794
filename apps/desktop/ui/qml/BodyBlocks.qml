import QtQuick
import Velk

// The blocks of a message body: paragraphs, quotes and list items (whose
// blocks nest), and code with one line per highlighted line.
Column {
    id: column
    property var blocks: []
    required property QtObject rows
    spacing: 0.25 * Theme.rem

    Repeater {
        model: column.blocks
        delegate: Loader {
            id: block
            required property var modelData
            required property int index
            width: column.width
            sourceComponent: modelData.kind === "paragraph" ? paragraph
                           : modelData.kind === "quote" ? quote
                           : modelData.kind === "list" ? list : code

            Component {
                id: paragraph
                LinkText {
                    objectName: block.modelData.textId
                    width: block.width
                    rows: column.rows
                    content: block.modelData.text
                }
            }
            Component {
                id: quote
                Item {
                    objectName: block.modelData.box.elementId
                    width: block.width
                    implicitHeight: inner.height
                    Rectangle {
                        width: block.modelData.box.borderPx
                        height: parent.height
                        color: block.modelData.box.borderColor
                    }
                    Loader {
                        id: inner
                        x: block.modelData.box.borderPx + 0.75 * Theme.rem
                        width: parent.width - x
                        Component.onCompleted: setSource("BodyBlocks.qml",
                            { blocks: block.modelData.blocks, rows: column.rows, width: width })
                    }
                }
            }
            Component {
                id: list
                Column {
                    objectName: block.modelData.id
                    width: block.width
                    Repeater {
                        model: block.modelData.items
                        delegate: Row {
                            id: item
                            required property var modelData
                            objectName: modelData.id
                            spacing: 0.375 * Theme.rem
                            Text {
                                id: marker
                                width: 1.25 * Theme.rem
                                horizontalAlignment: Text.AlignRight
                                text: item.modelData.marker
                                color: Theme.colors["muted"]
                                font.pixelSize: 0.875 * Theme.rem
                            }
                            Loader {
                                width: block.width - marker.width - item.spacing
                                Component.onCompleted: setSource("BodyBlocks.qml",
                                    { blocks: item.modelData.blocks, rows: column.rows, width: width })
                            }
                        }
                    }
                }
            }
            Component {
                id: code
                Rectangle {
                    objectName: block.modelData.box.elementId || ""
                    width: block.width
                    implicitHeight: lines.height + 2 * 0.5 * Theme.rem
                    color: block.modelData.box.background
                    border.width: block.modelData.box.borderPx || 1
                    border.color: block.modelData.box.borderColor
                    radius: 0.25 * Theme.rem
                    clip: true
                    Column {
                        id: lines
                        x: 0.75 * Theme.rem
                        y: 0.5 * Theme.rem
                        Repeater {
                            model: block.modelData.lines
                            delegate: MessageText {
                                required property var modelData
                                content: modelData
                                pixelSize: 0.75 * Theme.rem
                            }
                        }
                    }
                }
            }
        }
    }
}
