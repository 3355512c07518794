import QtQuick
import QtQuick.Templates as T
import Velk

// A settings check box: the mark, "[x]" or "[ ]", then the label in the
// surrounding colour. The caller flips the state in onClicked.
T.CheckBox {
    id: control

    property string elementId
    // {label, mark, markColor, on} from the view.
    property var value: ({})

    objectName: elementId
    hoverEnabled: false
    checked: value.on === true
    // A click does not change the state; the view does.
    nextCheckState: function() { return checkState }
    indicator: null
    background: null
    spacing: 0
    topPadding: 0.1875 * Theme.rem
    bottomPadding: 0.1875 * Theme.rem
    leftPadding: 0
    rightPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Accessible.role: Accessible.CheckBox
    Accessible.name: value.label || ""
    Accessible.checkable: true
    Accessible.checked: value.on === true

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Row {
        spacing: 0.5 * Theme.rem
        Text {
            text: control.value.mark || ""
            color: control.value.markColor || Theme.colors["muted"]
            font: control.font
        }
        Text {
            text: control.value.label || ""
            color: Theme.colors["text"]
            font: control.font
        }
    }
}
