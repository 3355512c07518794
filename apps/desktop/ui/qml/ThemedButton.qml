import QtQuick
import QtQuick.Templates as T
import Velk

// A bracketed text button, primary or plain. Callers add onClicked and may
// override the padding or Accessible.name.
T.AbstractButton {
    id: control

    property string elementId
    property string label
    property bool primary: false

    objectName: elementId
    hoverEnabled: false
    topPadding: style.paddingTop
    rightPadding: style.paddingRight
    bottomPadding: style.paddingBottom
    leftPadding: style.paddingLeft
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Accessible.role: style.accessibleRole
    Accessible.name: style.accessibleName

    ControlStyle {
        id: style
        kind: ControlStyle.Button
        elementId: control.elementId
        label: control.label
        primary: control.primary
        hovered: hover.hovered
        font: control.font
    }

    HoverHandler {
        id: hover
        cursorShape: style.cursorShape
    }

    background: Rectangle {
        radius: 0
        color: style.background
        border.width: style.borderWidth
        border.color: style.borderColor
    }

    contentItem: Text {
        text: style.caption
        color: style.textColor
        font: style.textFont
        verticalAlignment: Text.AlignVCenter
    }
}
