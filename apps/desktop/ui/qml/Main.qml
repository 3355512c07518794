import QtQuick

// The main window; launch sets its size, limits and title, puts the menu bar
// into its menuBar slot and the root view into its content area below it.
// A plain window: nothing at start needs the Controls styles.
Window {
    id: window
    visible: false

    property Item menuBar: null
    readonly property Item contentArea: area

    onMenuBarChanged: {
        if (!menuBar)
            return
        menuBar.parent = window.contentItem
        menuBar.width = Qt.binding(() => window.width)
    }

    // The focus returns here when a menu or popup closes and gives it to
    // the window, so it comes back to what held it before.
    onActiveFocusItemChanged: if (activeFocusItem === contentItem) area.forceActiveFocus()

    FocusScope {
        id: area
        focus: true
        y: window.menuBar ? window.menuBar.height : 0
        width: window.width
        height: window.height - y
    }
}
