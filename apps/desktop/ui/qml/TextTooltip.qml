import QtQuick
import QtQuick.Templates as T
import Velk

// A plain text tooltip: panel ground, a rule border, no rounding, no shadow.
T.ToolTip {
    id: tip

    // Centred above its parent, kept inside the window.
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 3
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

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
