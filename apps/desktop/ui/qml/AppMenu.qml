import QtQuick
import QtQuick.Templates as T
import Velk

// One menu of the menu bar; its items are added from C++.
T.Menu {
    id: control

    required property QtObject model

    objectName: "menu:" + title
    margins: 0
    overlap: 1
    padding: 1

    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)

    onAboutToShow: model.menuOpened()
    onClosed: model.menuClosed()

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: false
        clip: true
        currentIndex: control.currentIndex
    }

    // The popup's item carries the menu role; the bar's entry the title.
    background: Rectangle {
        implicitWidth: 16 * Theme.rem
        color: Theme.colors["panel"]
        border.color: Theme.colors["rule-strong"]
    }
}
