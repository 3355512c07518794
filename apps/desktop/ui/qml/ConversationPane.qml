import QtQuick
import QtQuick.Layouts
import Velk

// The centre column: the header and guest prompt slots, the nick-taken
// notice, the notification offer, the messages slot and the composer area.
// Files dropped anywhere on it are shared into the open conversation.
Rectangle {
    id: pane

    required property QtObject model
    readonly property PaneView view: model.pane
    readonly property real rem: Theme.rem
    readonly property Item headerSlot: headerSlot
    readonly property Item promptSlot: promptSlot
    readonly property Item messagesSlot: messagesSlot
    // The composer field.
    readonly property Item input: composer.input
    // Whether the timeline shows; else the empty state does.
    readonly property bool listShown: view.listShown

    objectName: "conversation-pane"
    color: drop.containsDrag ? Theme.textSelection : "transparent"

    DropArea {
        id: drop
        objectName: "conversationDrop"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (event) => {
            if (!event.hasUrls) return
            pane.model.dropFiles(event.urls)
            event.accept(Qt.CopyAction)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The slots and the composer clip, so the hover Qt delivers on every
        // frame of a scroll skips them (see MainWindow.qml).
        Item {
            id: headerSlot
            objectName: "header-slot"
            clip: true
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
        Item {
            id: promptSlot
            objectName: "prompt-slot"
            clip: true
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }

        Rectangle {
            objectName: "nick-taken"
            visible: pane.view.nickTaken !== ""
            Accessible.role: Accessible.AlertMessage
            Accessible.name: pane.view.nickTaken
            Layout.fillWidth: true
            Layout.topMargin: 0.625 * pane.rem
            Layout.leftMargin: pane.rem
            Layout.rightMargin: pane.rem
            implicitHeight: nickText.implicitHeight
            color: "transparent"
            Rectangle { width: 2; height: parent.height; color: Theme.colors["warning"] }
            Text {
                id: nickText
                width: parent.width
                leftPadding: 0.75 * pane.rem
                rightPadding: 0.75 * pane.rem
                topPadding: 0.5 * pane.rem
                bottomPadding: 0.5 * pane.rem
                text: pane.view.nickTaken
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 0.75 * pane.rem
                color: Theme.colors["text"]
            }
        }

        Rectangle {
            objectName: "notify-offer"
            visible: pane.view.notifyOffer
            Accessible.role: Accessible.Pane
            Accessible.name: pane.view.notifyOfferText
            Layout.fillWidth: true
            Layout.topMargin: 0.625 * pane.rem
            Layout.leftMargin: pane.rem
            Layout.rightMargin: pane.rem
            implicitHeight: offerRow.implicitHeight + pane.rem
            color: Theme.colors["panel"]
            Rectangle { width: 2; height: parent.height; color: Theme.colors["signal"] }
            // The sentence beside the buttons while it keeps 16.25 rem,
            // else the buttons on a line of their own.
            Item {
                id: offerRow
                readonly property real gap: 0.625 * pane.rem
                readonly property bool oneLine: width >= 16.25 * pane.rem + gap + offerButtons.implicitWidth
                x: 0.75 * pane.rem
                y: 0.5 * pane.rem
                width: parent.width - 1.5 * pane.rem
                implicitHeight: oneLine ? Math.max(offerText.implicitHeight, offerButtons.implicitHeight)
                                        : offerText.implicitHeight + gap + offerButtons.implicitHeight
                height: implicitHeight
                Text {
                    id: offerText
                    width: offerRow.oneLine ? offerRow.width - offerRow.gap - offerButtons.implicitWidth : offerRow.width
                    y: offerRow.oneLine ? (offerRow.height - implicitHeight) / 2 : 0
                    text: pane.view.notifyOfferText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 0.75 * pane.rem
                    color: Theme.colors["text"]
                }
                Row {
                    id: offerButtons
                    x: offerRow.oneLine ? offerRow.width - implicitWidth : 0
                    y: offerRow.oneLine ? (offerRow.height - implicitHeight) / 2 : offerText.implicitHeight + offerRow.gap
                    spacing: offerRow.gap
                    ThemedButton {
                        elementId: "notify:later"
                        label: "Not now"
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: pane.model.notifyChoice(elementId)
                    }
                    ThemedButton {
                        elementId: "notify:enable"
                        label: "Turn on"
                        primary: true
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: pane.model.notifyChoice(elementId)
                    }
                }
            }
        }

        Item {
            id: messagesSlot
            objectName: "messages-slot"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true

            Text {
                objectName: "messages:empty"
                visible: !pane.view.listShown
                anchors.fill: parent
                z: 1
                text: pane.view.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.colors["muted"]
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Composer {
            id: composer
            model: pane.model
            clip: true
            Layout.fillWidth: true
        }
    }
}
