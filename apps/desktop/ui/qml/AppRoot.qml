import QtQuick
import Velk

// The main window's root: the frame, with the open conversation's lines,
// the notice and the composer in its pane and the overlays above, then the
// settings window.
Rectangle {
    id: root
    required property QtObject model

    color: Theme.colors["ground"]

    Connections {
        target: root.model
        function onFocusComposer() { composer.forceActiveFocus() }
        function onScrollToRow(row) { timeline.positionViewAtIndex(row, ListView.Contain) }
        function onScrollToEnd() { timeline.positionViewAtEnd() }
    }

    MainWindow {
        id: frame
        anchors.fill: parent
        model: root.model
    }

    ListView {
        id: timeline
        parent: frame.pane
        objectName: "timeline"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: notice.top
        anchors.margins: 16
        clip: true
        cacheBuffer: 400
        model: root.model.rows
        Accessible.role: Accessible.List
        Accessible.name: "Messages"
        // Follows the end while it shows the end.
        property bool following: true
        onAtYEndChanged: {
            following = atYEnd
            root.model.setListAtEnd(atYEnd)
        }
        onCountChanged: if (following) Qt.callLater(positionViewAtEnd)
        delegate: Text {
            required property string line
            width: ListView.view.width
            text: line
            color: Theme.colors["text"]
            font.family: "JetBrains Mono"
            wrapMode: Text.Wrap
        }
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
