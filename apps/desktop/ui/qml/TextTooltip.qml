import QtQuick
import QtQuick.Controls.Basic
import Velk

// A plain text tooltip: panel ground, a rule border, no rounding, no shadow.
ToolTip {
    id: tip

    padding: 0
    leftPadding: 0.5 * Theme.rem
    rightPadding: 0.5 * Theme.rem
    topPadding: 0.25 * Theme.rem
    bottomPadding: 0.25 * Theme.rem
    delay: 500

    contentItem: Text {
        objectName: "tooltip-text"
        Accessible.role: Accessible.ToolTip
        Accessible.name: tip.text
        text: tip.text
        textFormat: Text.PlainText
        font.pixelSize: 0.75 * Theme.rem
        color: Theme.colors["text"]
    }
    background: Rectangle {
        objectName: "tooltip-box"
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule"]
        radius: 0
    }
}
