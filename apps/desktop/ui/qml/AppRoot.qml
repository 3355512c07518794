import QtQuick
import Velk

// The main window's root: the frame, with the open conversation's lines in
// its pane's messages slot, then the open pickers and the settings window.
Rectangle {
    id: root
    required property QtObject model

    color: Theme.colors["ground"]

    Connections {
        target: root.model
        function onFocusComposer() { frame.conv.input.forceActiveFocus() }
    }

    MainWindow {
        id: frame
        anchors.fill: parent
        model: root.model
    }

    Timeline {
        id: timeline
        parent: frame.conv.messagesSlot
        objectName: "timeline"
        visible: frame.conv.listShown
        anchors.fill: parent
        model: root.model
    }

    // The pickers above everything, near the top.
    Loader {
        objectName: "switcherHost"
        active: root.model.switcher !== null
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4 * Theme.rem
        sourceComponent: Switcher { view: root.model.switcher }
    }
    Loader {
        objectName: "composeHost"
        active: root.model.compose !== null
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4 * Theme.rem
        sourceComponent: Compose { view: root.model.compose }
    }

    // The settings window, over everything else while it is open.
    Repeater {
        model: root.model.settingsWindow ? [root.model.settingsWindow] : []
        delegate: SettingsWindow {
            required property SettingsViewModel modelData
            parent: root
            anchors.fill: parent
            view: modelData
        }
    }
}
