import QtQuick
import QtQuick.Layouts
import Velk

// The window's frame: the organisation rail, the sidebar column, the
// conversation pane's slot and, while shown, the details edge and slot.
Item {
    id: frame

    required property QtObject model
    readonly property real rem: Theme.rem
    readonly property Item pane: pane
    readonly property Item details: details
    readonly property ConversationPane conv: conv

    objectName: "app"
    // Not Application: the accessibility bridge serves every Application
    // object as the tree's root, which would hide the window's contents.
    Accessible.role: Accessible.Client
    Accessible.name: "velk"

    Binding {
        target: frame.model.frame
        property: "windowWidth"
        value: frame.width
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The columns beside the pane clip: the hover Qt delivers again on
        // every changed frame then skips them instead of walking their items.
        OrgRail {
            orgs: frame.model.rail
            clip: true
            visible: count > 0
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
        }

        Rectangle {
            id: column
            objectName: "sidebar"
            clip: true
            Layout.fillHeight: true
            Layout.preferredWidth: frame.model.frame.sidebarWidth
            color: Theme.colors["panel"]

            ColumnLayout {
                anchors.fill: parent
                anchors.rightMargin: 1
                spacing: 0

                StatusRow {
                    frame: frame.model.frame
                    window: frame.model
                    Layout.fillWidth: true
                }
                Repeater {
                    // The logging notice, then the view event now.
                    model: [
                        { id: "logged", text: frame.model.frame.logged, size: 0.6875, colour: "warning", lines: 100 },
                        { id: "notice", text: frame.model.frame.eventNotice, size: 0.6875, colour: "muted", lines: 2 }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: modelData.id
                        visible: modelData.text !== ""
                        Layout.fillWidth: true
                        implicitHeight: noticeText.implicitHeight + 0.75 * frame.rem + 1
                        color: "transparent"
                        Text {
                            id: noticeText
                            x: 0.875 * frame.rem
                            y: 0.375 * frame.rem
                            width: parent.width - 1.75 * frame.rem
                            text: parent.modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: parent.modelData.lines
                            font.pixelSize: parent.modelData.size * frame.rem
                            color: Theme.colors[parent.modelData.colour]
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.colors["rule"]
                        }
                    }
                }
                Sidebar {
                    sidebar: frame.model.sidebar
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                UpdateBanner {
                    frame: frame.model.frame
                    window: frame.model
                    visible: frame.model.frame.updateShown
                    Layout.fillWidth: true
                }
            }
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.colors["rule"]
            }
        }

        // The conversation pane's place.
        Item {
            id: pane
            objectName: "pane"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ConversationPane {
                id: conv
                anchors.fill: parent
                model: frame.model
            }
            // The channel header and the guest prompt in the pane's slots.
            ChannelHeader {
                parent: conv.headerSlot
                width: parent ? parent.width : 0
                header: frame.model.header
            }
            GuestPrompt {
                parent: conv.promptSlot
                width: parent ? parent.width : 0
                header: frame.model.header
            }
        }

        Rectangle {
            objectName: "details-edge"
            visible: frame.model.frame.detailsShown
            Accessible.role: Accessible.Separator
            Accessible.name: "Resize the details panel"
            Layout.fillHeight: true
            Layout.preferredWidth: 0.25 * frame.rem
            color: edgeArea.containsMouse || edgeArea.pressed ? Theme.colors["rule"] : "transparent"
            MouseArea {
                id: edgeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.SplitHCursor
                acceptedButtons: Qt.LeftButton
                // The press stays here, so the root keeps the selection.
                onPressed: frame.model.detailsEdgePressed()
                onPositionChanged: (mouse) => {
                    if (pressed) frame.model.detailsDragMove(frame.Window.width, mapToItem(null, mouse.x, mouse.y).x)
                }
                onReleased: frame.model.leftReleased()
            }
        }
        Item {
            id: details
            objectName: "details"
            clip: true
            visible: frame.model.frame.detailsShown
            Layout.fillHeight: true
            Layout.preferredWidth: frame.model.frame.detailsWidth
            DetailsPanel {
                anchors.fill: parent
                details: frame.model.details
            }
        }
    }

    // An overlay while `value` is set, made with it as its `key` property; a
    // new value makes a new overlay. Its QML loads when it first opens, so
    // the window's start loads none of it.
    component Overlay: Loader {
        required property string file
        required property string key
        property QtObject value: null

        function load() { value ? setSource(file, { [key]: value }) : setSource("") }
        anchors.fill: parent
        onValueChanged: load()
        Component.onCompleted: if (value) load()
    }

    // The overlays above the columns, in drawing order.
    Item {
        id: overlayLayer
        objectName: "overlays"
        anchors.fill: parent
        readonly property QtObject view: frame.model.overlays

        Overlay {
            file: "PersonCardOverlay.qml"; key: "overlays"
            value: overlayLayer.view.personCard.nick !== undefined ? overlayLayer.view : null
        }
        Overlay { file: "EmojiPickerOverlay.qml"; key: "view"; value: overlayLayer.view.emojiPicker }
        Overlay { file: "SwitcherOverlay.qml"; key: "view"; value: frame.model.switcher }
        Overlay { file: "ComposeOverlay.qml"; key: "view"; value: frame.model.compose }
        Overlay {
            file: "PopoverOverlay.qml"; key: "overlays"
            value: overlayLayer.view.popover.nick !== undefined ? overlayLayer.view : null
        }
        Overlay {
            file: "ShortcutsSheet.qml"; key: "overlays"
            value: overlayLayer.view.shortcutsShown ? overlayLayer.view : null
        }
        Overlay {
            file: "MessageMenu.qml"; key: "overlays"
            value: overlayLayer.view.menu.entries !== undefined ? overlayLayer.view : null
        }
        Overlay {
            file: "SideMenu.qml"; key: "overlays"
            value: overlayLayer.view.sideMenu.label !== undefined ? overlayLayer.view : null
        }
    }
}
