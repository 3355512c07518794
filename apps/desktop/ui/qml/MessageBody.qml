import QtQuick
import Velk

// What a message shows as its body: one selectable text, a column of
// blocks, a post with its state, a shared file or an event's text.
Loader {
    id: root
    required property var body
    required property QtObject rows
    sourceComponent: root.body.kind === "selectable" ? selectable
                   : root.body.kind === "blocks" ? blocks
                   : root.body.kind === "post" ? post
                   : root.body.kind === "file" ? file : event

    Component {
        id: selectable
        LinkText {
            objectName: root.body.textId
            width: root.width
            rows: root.rows
            content: root.body.text
        }
    }
    Component {
        id: blocks
        BodyBlocks { width: root.width; blocks: root.body.blocks; rows: root.rows }
    }
    Component {
        id: post
        Row {
            width: root.width
            spacing: 0.375 * Theme.rem
            RowElement { id: glyph; visible: !!root.body.glyph; el: root.body.glyph || ({}) }
            LinkText {
                objectName: root.body.textId
                width: Math.max(0, root.width - glyph.width - actor.width - 2 * parent.spacing)
                rows: root.rows
                content: root.body.text
            }
            RowElement {
                id: actor
                visible: !!root.body.actor
                el: root.body.actor || ({})
                family: "JetBrains Mono"
                textColor: Theme.colors["muted"]
            }
        }
    }
    Component {
        id: file
        AttachmentBlock {
            piece: root.body.file
            onOpenFile: (url) => root.rows.openFile(url)
        }
    }
    Component {
        id: event
        EventBody { width: root.width; event: root.body.event; rows: root.rows }
    }
}
