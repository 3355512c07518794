import QtQuick
import QtQuick.Layouts
import Velk

// The composer area: the guest note, the reply bar, the attach button
// beside the composer field, the status line and the notice.
Item {
    id: area

    required property QtObject model
    readonly property PaneView view: model.pane
    readonly property real rem: Theme.rem
    readonly property Item input: input

    objectName: "composer-area"
    implicitHeight: column.implicitHeight + 0.375 * rem + 0.875 * rem

    ColumnLayout {
        id: column
        x: area.rem
        y: 0.375 * area.rem
        width: area.width - 2 * area.rem
        spacing: 0

        Text {
            objectName: "composer:note"
            visible: area.view.guestNote
            Layout.fillWidth: true
            bottomPadding: 0.375 * area.rem
            text: area.view.guestNoteText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 0.75 * area.rem
            color: Theme.colors["warning"]
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            objectName: "reply-bar"
            visible: area.view.replyShown
            Layout.fillWidth: true
            Layout.bottomMargin: 0.25 * area.rem
            spacing: 0.5 * area.rem
            Text {
                text: "Replying to"
                font.pixelSize: 0.75 * area.rem
                color: Theme.colors["muted"]
            }
            Text {
                objectName: "reply-summary"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: area.view.replySummary
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 0.75 * area.rem
                color: Theme.colors["body"]
            }
            Text {
                objectName: "reply-cancel"
                text: "\u00d7"
                font.pixelSize: 0.75 * area.rem
                color: cancelHover.hovered ? Theme.colors["text"] : Theme.colors["muted"]
                Accessible.role: Accessible.Button
                Accessible.name: "Cancel the reply"
                Accessible.onPressAction: area.model.cancelReply()
                HoverHandler { id: cancelHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: area.model.cancelReply() }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0.5 * area.rem
            ThemedButton {
                elementId: "attach"
                label: "+"
                Accessible.name: "Share files"
                Layout.alignment: Qt.AlignTop
                onClicked: area.model.attach()
            }
            TextInputItem {
                id: input
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.alignment: Qt.AlignTop
                Layout.preferredHeight: implicitHeight
                focus: true
                field: area.model.composerField
                font.family: "JetBrains Mono"
            }
        }

        Text {
            objectName: "typing"
            Layout.fillWidth: true
            Layout.preferredHeight: area.rem + topPadding
            topPadding: 0.125 * area.rem
            text: area.view.status
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 0.6875 * area.rem
            font.italic: true
            color: Theme.colors["muted"]
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "send-error"
            visible: area.view.notice !== ""
            Layout.fillWidth: true
            topPadding: 0.25 * area.rem
            text: area.view.notice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 0.75 * area.rem
            color: Theme.colors["error"]
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
