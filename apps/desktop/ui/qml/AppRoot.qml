import QtQuick
import Velk

// The main window's root: the frame, with the open conversation's lines in
// its pane's messages slot and the overlays above, then the settings window.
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
