import QtQuick
import QtQuick.Templates as T
import Velk

// A one-line switch, "[x] label" or "[ ] label". The hint is only its
// accessible name. Callers add onClicked and change `on` themselves.
T.CheckBox {
    id: control

    property string elementId
    property string label
    property string hint
    property bool on: false

    objectName: elementId
    hoverEnabled: false
    checked: on
    // A click does not change the state; the caller's handler does.
    nextCheckState: function() { return checkState }
    padding: 0
    spacing: 0
    indicator: null
    background: null
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight

    Accessible.role: style.accessibleRole
    Accessible.name: style.accessibleName
    Accessible.checkable: true
    Accessible.checked: on

    ControlStyle {
        id: style
        kind: ControlStyle.Toggle
        elementId: control.elementId
        label: control.label
        hint: control.hint
        on: control.on
        hovered: hover.hovered
        font: control.font
    }

    HoverHandler {
        id: hover
        cursorShape: style.cursorShape
    }

    contentItem: Text {
        text: style.caption
        color: style.textColor
        font: style.textFont
        verticalAlignment: Text.AlignVCenter
    }
}
