import QtQuick
import Velk

// A person's message in its first, continuation, compact or action layout:
// the container with the mention, reply-target and history styles, the
// left column, the sender line, the body, the reactions and the hover
// tools. A right press opens the message menu.
Rectangle {
    id: message
    required property var row
    required property int index
    required property QtObject rows
    // The window model, for the avatars.
    property QtObject window: null
    // A kept row answers to no name.
    property bool pooled: false
    readonly property var box: row.container
    readonly property bool hovered: group.hovered
    readonly property real rem: Theme.rem
    // The theme's colours, read once for the row's texts.
    readonly property var colors: Theme.colors
    // The sender line of a row that has none: it shows nothing.
    readonly property var noSender: ({ id: "", nick: "", name: ({ caption: " " }) })
    readonly property real contentX: box.padLeft + (row.layout === "compact" ? 0 : 2.5 * rem + 0.75 * rem)
    readonly property real contentWidth: Math.max(0, width - contentX - box.padRight)

    objectName: pooled ? "" : box.elementId
    Accessible.role: Accessible.ListItem
    Accessible.name: box.name
    opacity: row.opacity
    implicitHeight: content.y + content.height + box.padBottom
    color: box.background.a > 0 ? box.background : group.hovered ? box.hoverBackground : "transparent"

    Rectangle {
        visible: (message.box.borderPx || 0) > 0
        width: message.box.borderPx || 0
        height: parent.height
        color: message.box.borderColor
    }

    HoverHandler { id: group; enabled: !message.rows || !message.rows.scrolling }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onPressedChanged: if (pressed) {
            const p = message.mapToItem(null, point.position.x, point.position.y)
            message.rows.openMessageMenu(message.index, p.x, p.y)
        }
    }

    // The left column: the avatar of a first message, a continuation's time
    // while hovered, the spacer of an action.
    SenderBadge {
        visible: message.row.layout === "first"
        x: message.box.padLeft
        y: message.box.padTop
        piece: message.row.badge || ({ id: "", name: "", kind: "" })
        window: message.window
        TapHandler {
            enabled: message.row.layout === "first"
            onPressedChanged: if (pressed) {
                const p = parent.mapToItem(null, point.position.x, point.position.y)
                message.rows.pressSender(message.row.nick, message.row.second || "", p.x, p.y)
            }
        }
    }
    Text {
        visible: message.row.layout === "continuation"
        x: message.box.padLeft
        y: message.box.padTop + 0.1875 * message.rem
        width: 2.5 * message.rem
        opacity: group.hovered ? 1 : 0
        // The time of every layout, hidden where not shown: a Text left
        // empty watches the viewport, and each scroll step then walks the
        // rows' whole trees.
        text: message.row.time
        color: message.colors["muted"]
        font.pixelSize: 0.625 * message.rem
    }

    Column {
        id: content
        x: message.contentX
        y: message.box.padTop
        width: message.contentWidth
        spacing: 0.125 * message.rem

        // The header: sender line, time and the "Sent from" note.
        Row {
            visible: message.row.layout === "first"
            spacing: 0.5 * message.rem
            // Kept while the row is reused for another message, so a row
            // turning between first and continuation keeps its sender line.
            SenderLine {
                visible: !!message.row.sender
                sender: message.row.sender || message.noSender
                rows: message.rows
            }
            Text {
                anchors.bottom: parent.bottom
                text: message.row.time
                color: message.colors["muted"]
                font.pixelSize: 0.6875 * message.rem
            }
            Loader {
                active: !!message.row.sentFrom && message.row.sentFromInHeader
                anchors.bottom: parent.bottom
                sourceComponent: SentFrom { piece: message.row.sentFrom }
            }
        }

        // Compact and action rows: time, sender and body on one line, made
        // only for them.
        Loader {
            active: message.row.layout === "compact" || message.row.layout === "action"
            visible: active
            sourceComponent: Row {
                id: line
                readonly property bool compact: message.row.layout === "compact"
                spacing: 0.5 * message.rem
                Text {
                    id: compactTime
                    visible: line.compact
                    text: message.row.time
                    color: message.colors["muted"]
                    font.pixelSize: 0.625 * message.rem
                }
                Loader {
                    id: compactSender
                    active: line.compact && !!message.row.sender
                    sourceComponent: SenderLine { sender: message.row.sender; rows: message.rows }
                }
                Loader {
                    id: actionName
                    active: !line.compact && !!message.row.actionName
                    sourceComponent: Row {
                        RowElement { el: message.row.actionName.name; textSize: 0.8125 * message.rem }
                        RowElement {
                            visible: !!message.row.actionName.second
                            el: message.row.actionName.second || ({})
                            textSize: 0.8125 * message.rem
                        }
                    }
                }
                MessageBody {
                    width: Math.max(0, message.contentWidth - (compactTime.visible ? compactTime.width + line.spacing : 0)
                                    - (compactSender.active ? compactSender.width + line.spacing : 0)
                                    - (actionName.active ? actionName.width + line.spacing : 0)
                                    - (actionTime.visible ? actionTime.width + line.spacing : 0))
                    body: message.row.body
                    rows: message.rows
                }
                Text {
                    id: actionTime
                    visible: !line.compact
                    text: message.row.time
                    color: message.colors["muted"]
                    font.pixelSize: 0.625 * message.rem
                }
            }
        }

        Loader {
            active: !!message.row.reply
            sourceComponent: ReplyPreview {
                piece: message.row.reply
                width: message.contentWidth
                onJump: (msgid) => message.rows.clickQuote(msgid)
            }
        }

        // First and continuation rows: the body, with a continuation's
        // "Sent from" note after it.
        Row {
            visible: message.row.layout === "first" || message.row.layout === "continuation"
            width: message.contentWidth
            spacing: 0.5 * message.rem
            MessageBody {
                active: parent.visible
                width: message.contentWidth - (footer.active ? footer.width + parent.spacing : 0)
                body: message.row.body
                rows: message.rows
            }
            Loader {
                id: footer
                active: !!message.row.sentFrom && !message.row.sentFromInHeader
                sourceComponent: SentFrom { piece: message.row.sentFrom }
            }
        }

        Loader {
            active: message.row.reactions.length > 0
            width: message.contentWidth
            sourceComponent: ReactionsRow {
                width: message.contentWidth
                reactions: message.row.reactions
                row: message.index
                rows: message.rows
            }
        }
    }
}
