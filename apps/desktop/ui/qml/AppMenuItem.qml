import QtQuick
import QtQuick.Templates as T
import Velk

// A menu item: its label, and its key text on the right. The key is only
// shown; the key router handles the key itself.
T.MenuItem {
    id: control

    required property string label
    required property string keyText
    required property int actionId
    required property QtObject model

    text: label
    objectName: "menuItem:" + label
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.description: keyText

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    topPadding: 0.375 * Theme.rem
    bottomPadding: 0.375 * Theme.rem
    leftPadding: 0.75 * Theme.rem
    rightPadding: 0.75 * Theme.rem

    onTriggered: model.trigger(actionId)

    contentItem: Item {
        implicitWidth: name.implicitWidth + (keys.text.length > 0 ? 2 * Theme.rem + keys.implicitWidth : 0)
        implicitHeight: Math.max(name.implicitHeight, keys.implicitHeight)
        Text {
            id: name
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            font: control.font
            color: control.enabled ? Theme.colors["text"] : Theme.colors["muted"]
        }
        Text {
            id: keys
            objectName: "keyText"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: control.keyText
            font: control.font
            color: Theme.colors["muted"]
        }
    }

    background: Rectangle {
        color: control.enabled && (control.down || control.highlighted) ? Theme.selected : "transparent"
    }
}
