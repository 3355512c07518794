import QtQuick
import Velk

// The main window's root: the frame, with the open conversation's lines,
// the notice and the composer in its pane, then the open pickers and the
// settings window.
Rectangle {
    id: root
    required property QtObject model

    color: Theme.colors["ground"]

    Connections {
        target: root.model
        function onFocusComposer() { composer.forceActiveFocus() }
    }

    MainWindow {
        id: frame
        anchors.fill: parent
        model: root.model
    }

    Timeline {
        id: timeline
        parent: frame.pane
        objectName: "timeline"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: notice.top
        model: root.model
    }

    // Files dragged in from the desktop are shared into the conversation.
    DropArea {
        objectName: "conversationDrop"
        anchors.fill: timeline
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (!drop.hasUrls) return
            root.model.dropFiles(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    Text {
        id: notice
        parent: frame.pane
        objectName: "composer-notice"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: composer.top
        anchors.margins: 16
        height: text.length > 0 ? implicitHeight : 0
        text: root.model.notice
        color: Theme.colors["muted"]
        font.family: "JetBrains Mono"
    }

    TextInputItem {
        id: composer
        parent: frame.pane
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        focus: true
        field: root.model.composerField
        font.family: "JetBrains Mono"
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
