import QtQuick
import QtQuick.Layouts
import Velk

// The sidebar's first row: the connection's dot and text, the new-message
// and settings buttons.
Rectangle {
    id: row

    required property QtObject frame
    required property QtObject window
    readonly property real rem: Theme.rem

    objectName: frame.status.elementId
    Accessible.role: frame.status.role
    Accessible.name: frame.status.name
    color: "transparent"
    implicitHeight: line.implicitHeight + 2.125 * rem + 0.75 * rem + 1

    RowLayout {
        id: line
        x: 0.875 * row.rem
        y: 2.125 * row.rem
        width: parent.width - 1.75 * row.rem
        spacing: 0.5 * row.rem

        Rectangle {
            objectName: "status-dot"
            Layout.preferredWidth: 0.5 * row.rem
            Layout.preferredHeight: 0.5 * row.rem
            Layout.alignment: Qt.AlignVCenter
            color: row.frame.statusDot
        }
        Text {
            id: text
            objectName: "status-text"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: row.frame.statusText
            textFormat: Text.PlainText
            font.pixelSize: 0.75 * row.rem
            color: Theme.colors["muted"]
            wrapMode: row.frame.statusOneLine ? Text.NoWrap : Text.Wrap
            elide: row.frame.statusOneLine ? Text.ElideRight : Text.ElideNone
            maximumLineCount: row.frame.statusOneLine ? 1 : 100
            HoverHandler { id: textHover }
            TextTooltip {
                visible: textHover.hovered && text.truncated
                text: row.frame.statusText
            }
        }
        Repeater {
            model: [row.frame.newMessage, row.frame.openSettings]
            delegate: Text {
                required property var modelData
                required property int index
                objectName: modelData.elementId
                Accessible.role: modelData.role
                Accessible.name: modelData.name
                Accessible.onPressAction: press()
                text: modelData.caption
                textFormat: Text.PlainText
                font.pixelSize: modelData.textSize
                color: hover.hovered ? modelData.hoverColor : modelData.color
                function press() { index === 0 ? row.window.newMessage() : row.window.openSettings() }
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: parent.press() }
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.colors["rule"]
    }
}
