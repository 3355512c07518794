import QtQuick
import Velk

// One element of a timeline row: its caption in its colour, size and
// weight, on its background with its padding and rule, with its hover
// style. A rule of 2 px or more is drawn on the left only.
Rectangle {
    id: box
    required property var el
    // The caption's colour when the element has none; the theme's text
    // colour when unset.
    property var textColor: undefined
    property real textSize: 0.875 * Theme.rem
    property string family: ""
    property bool elide: false
    // Space before the caption.
    property real indent: 0
    // Off while its list scrolls.
    property bool hoverable: true
    readonly property bool hovered: hover.hovered
    readonly property bool leftRule: (el.borderPx || 0) >= 2
    signal pressed(var point)

    objectName: el.elementId || ""
    Accessible.role: el.role !== undefined ? el.role : Accessible.NoRole
    Accessible.name: el.name || el.caption || ""
    implicitWidth: indent + label.implicitWidth + (el.padLeft || 0) + (el.padRight || 0) + (leftRule ? el.borderPx : 0)
    implicitHeight: label.implicitHeight + (el.padTop || 0) + (el.padBottom || 0)
    color: hover.hovered && el.hoverBackground && el.hoverBackground.a > 0 ? el.hoverBackground : (el.background || "transparent")
    border.width: leftRule ? 0 : (el.borderPx || 0)
    border.color: hover.hovered && el.hoverBorder && el.hoverBorder.a > 0 ? el.hoverBorder : (el.borderColor || "transparent")

    Rectangle {
        visible: box.leftRule
        width: box.el.borderPx || 0
        height: parent.height
        color: box.el.borderColor || "transparent"
    }

    Text {
        id: label
        x: box.indent + (box.el.padLeft || 0) + (box.leftRule ? box.el.borderPx : 0)
        y: box.el.padTop || 0
        width: box.elide ? Math.max(0, box.width - x - (box.el.padRight || 0)) : implicitWidth
        text: box.el.caption || ""
        textFormat: Text.PlainText
        elide: box.elide ? Text.ElideRight : Text.ElideNone
        maximumLineCount: box.elide ? 1 : 1000
        color: hover.hovered && box.el.hoverColor && box.el.hoverColor.a > 0 ? box.el.hoverColor
             : box.el.color && box.el.color.a > 0 ? box.el.color
             : box.textColor !== undefined ? box.textColor : Theme.colors["text"]
        font.pixelSize: box.el.textSize || box.textSize
        font.weight: box.el.weight || 400
        font.family: box.family.length > 0 ? box.family : Qt.application.font.family
    }

    HoverHandler {
        id: hover
        enabled: box.hoverable
        cursorShape: box.el.pointer ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
