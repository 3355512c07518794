import QtQuick
import Velk

// The offered update at the sidebar's foot, with its download link.
Rectangle {
    id: banner

    required property QtObject frame
    required property QtObject window
    readonly property real rem: Theme.rem
    readonly property var link: frame.updateLink

    objectName: "update"
    Accessible.role: Accessible.Pane
    Accessible.name: frame.updateText
    color: "transparent"
    implicitHeight: flow.implicitHeight + 1.25 * rem + 1

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.colors["rule"]
    }
    Flow {
        id: flow
        x: 0.875 * banner.rem
        y: 0.625 * banner.rem + 1
        width: parent.width - 1.75 * banner.rem
        spacing: 0.5 * banner.rem
        Text {
            text: banner.frame.updateText
            textFormat: Text.PlainText
            font.pixelSize: 0.6875 * banner.rem
            color: Theme.colors["muted"]
        }
        Text {
            objectName: banner.link.elementId ?? ""
            Accessible.role: banner.link.role ?? Accessible.Link
            Accessible.name: banner.link.name ?? ""
            Accessible.onPressAction: banner.window.downloadUpdate()
            text: banner.link.caption ?? ""
            textFormat: Text.PlainText
            font.pixelSize: 0.6875 * banner.rem
            color: (hover.hovered ? banner.link.hoverColor : banner.link.color) ?? "transparent"
            HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: banner.window.downloadUpdate() }
        }
    }
}
