import QtQuick
import Velk

// The text of an event message: plain, an agent's tagged line with its
// paths, an overlap warning, or a membership line.
Loader {
    id: body
    required property var event
    required property QtObject rows
    sourceComponent: event.kind === "plain" ? plain
                   : event.kind === "agent" ? agent
                   : event.kind === "overlap" ? overlap : membership

    Component {
        id: plain
        LinkText {
            objectName: body.event.textId
            width: body.width
            rows: body.rows
            content: body.event.text
        }
    }
    Component {
        id: agent
        Column {
            width: body.width
            Flow {
                width: parent.width
                spacing: 0.375 * Theme.rem
                RowElement {
                    visible: !!body.event.tag
                    el: body.event.tag || ({})
                    textSize: 0.75 * Theme.rem
                }
                RowElement {
                    visible: !!body.event.second
                    el: body.event.second || ({})
                    family: "JetBrains Mono"
                    textColor: Theme.colors["muted"]
                }
                RowElement {
                    el: body.event.summary
                    textColor: Theme.colors["body"]
                }
            }
            RowElement {
                visible: !!body.event.paths
                width: parent.width
                elide: true
                el: body.event.paths || ({})
                family: "JetBrains Mono"
            }
        }
    }
    Component {
        id: overlap
        Column {
            width: body.width
            RowElement { el: body.event.header }
            RowElement { width: parent.width; elide: true; el: body.event.paths; family: "JetBrains Mono" }
        }
    }
    Component {
        id: membership
        RowElement { el: body.event.line }
    }
}
