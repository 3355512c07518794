import QtQuick
import QtQuick.Templates as T
import Velk

// The main window's menu bar; its menus are added from C++.
T.MenuBar {
    id: control

    objectName: "menuBar"
    clip: true
    Accessible.role: Accessible.MenuBar
    Accessible.name: "Menu bar"

    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)

    delegate: T.MenuBarItem {
        id: entry
        objectName: "menuBar:" + text
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        topPadding: 0.25 * Theme.rem
        bottomPadding: 0.25 * Theme.rem
        leftPadding: 0.75 * Theme.rem
        rightPadding: 0.75 * Theme.rem
        contentItem: Text {
            text: entry.text
            font: entry.font
            color: Theme.colors["text"]
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: entry.down || entry.highlighted ? Theme.colors["rule"] : "transparent"
        }
    }

    contentItem: Row {
        spacing: 0
        Repeater {
            model: control.contentModel
        }
    }

    background: Rectangle {
        color: Theme.colors["panel"]
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.colors["rule"]
        }
    }
}
