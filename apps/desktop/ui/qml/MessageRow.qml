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
    // Typed copies of what the row's items read: a reused row, refilled
    // with another message, re-evaluates only the bindings whose input
    // differs (a script object in a var property differs every time).
    readonly property string layout: row.layout
    readonly property string time: row.time
    readonly property real padLeft: box.padLeft
    readonly property real padRight: box.padRight
    readonly property real padTop: box.padTop
    readonly property real padBottom: box.padBottom
    readonly property real borderPx: box.borderPx || 0
    readonly property color borderColor: box.borderColor
    readonly property color background: box.background
    readonly property color hoverBackground: box.hoverBackground
    readonly property bool hasSender: !!row.sender
    readonly property bool hasSentFrom: !!row.sentFrom
    readonly property bool sentFromInHeader: !!row.sentFromInHeader
    readonly property bool hasReply: !!row.reply
    readonly property bool hasReactions: row.reactions.length > 0
    readonly property bool hasActionName: !!row.actionName
    readonly property bool hovered: group.hovered
    readonly property real rem: Theme.rem
    // The theme's colours, read once for the row's texts.
    readonly property var colors: Theme.colors
    // The sender line of a row that has none: it shows nothing.
    readonly property var noSender: ({ id: "", nick: "", name: ({ caption: " " }) })
    readonly property real contentX: padLeft + (layout === "compact" ? 0 : 2.5 * rem + 0.75 * rem)
    readonly property real contentWidth: Math.max(0, width - contentX - padRight)

    objectName: pooled ? "" : box.elementId
    Accessible.role: Accessible.ListItem
    Accessible.name: box.name
    opacity: row.opacity
    implicitHeight: content.y + content.height + padBottom
    color: background.a > 0 ? background : group.hovered ? hoverBackground : "transparent"

    Rectangle {
        visible: message.borderPx > 0
        width: message.borderPx
        height: parent.height
        color: message.borderColor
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
    // while hovered, the spacer of an action. First and continuation rows
    // are kept in pools of their own (Timeline.qml), so these are made once
    // for a row, not again on each reuse.
    Loader {
        active: message.layout === "first"
        x: message.padLeft
        y: message.padTop
        sourceComponent: SenderBadge {
            piece: message.row.badge || ({ id: "", name: "", kind: "" })
            window: message.window
            TapHandler {
                onPressedChanged: if (pressed) {
                    const p = parent.mapToItem(null, point.position.x, point.position.y)
                    message.rows.pressSender(message.row.nick, message.row.second || "", p.x, p.y)
                }
            }
        }
    }
    Loader {
        active: message.layout === "continuation"
        x: message.padLeft
        y: message.padTop + 0.1875 * message.rem
        width: 2.5 * message.rem
        sourceComponent: Text {
            opacity: group.hovered ? 1 : 0
            // Never empty: a Text left empty watches the viewport, and each
            // scroll step then walks the rows' whole trees.
            text: message.time || " "
            color: message.colors["muted"]
            font.pixelSize: 0.625 * message.rem
        }
    }

    Column {
        id: content
        x: message.contentX
        y: message.padTop
        width: message.contentWidth
        spacing: 0.125 * message.rem

        // The header: sender line, time and the "Sent from" note.
        Loader {
            active: message.layout === "first"
            visible: active
            sourceComponent: Row {
                spacing: 0.5 * message.rem
                SenderLine {
                    visible: message.hasSender
                    sender: message.row.sender || message.noSender
                    rows: message.rows
                }
                Text {
                    anchors.bottom: parent.bottom
                    text: message.time
                    color: message.colors["muted"]
                    font.pixelSize: 0.6875 * message.rem
                }
                Loader {
                    active: message.hasSentFrom && message.sentFromInHeader
                    anchors.bottom: parent.bottom
                    sourceComponent: SentFrom { piece: message.row.sentFrom }
                }
            }
        }

        // Compact and action rows: time, sender and body on one line, made
        // only for them.
        Loader {
            active: message.layout === "compact" || message.layout === "action"
            visible: active
            sourceComponent: Row {
                id: line
                readonly property bool compact: message.layout === "compact"
                spacing: 0.5 * message.rem
                Text {
                    id: compactTime
                    visible: line.compact
                    text: message.time
                    color: message.colors["muted"]
                    font.pixelSize: 0.625 * message.rem
                }
                Loader {
                    id: compactSender
                    active: line.compact && message.hasSender
                    sourceComponent: SenderLine { sender: message.row.sender; rows: message.rows }
                }
                Loader {
                    id: actionName
                    active: !line.compact && message.hasActionName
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
                    text: message.time
                    color: message.colors["muted"]
                    font.pixelSize: 0.625 * message.rem
                }
            }
        }

        Loader {
            active: message.hasReply
            sourceComponent: ReplyPreview {
                piece: message.row.reply
                width: message.contentWidth
                onJump: (msgid) => message.rows.clickQuote(msgid)
            }
        }

        // First and continuation rows: the body, with a continuation's
        // "Sent from" note after it.
        Row {
            visible: message.layout === "first" || message.layout === "continuation"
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
                active: message.hasSentFrom && !message.sentFromInHeader
                sourceComponent: SentFrom { piece: message.row.sentFrom }
            }
        }

        Loader {
            active: message.hasReactions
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
