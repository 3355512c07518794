import QtQuick
import QtQuick.Layouts
import Velk

// One person's card: the name with the presence word, the agent line, the
// detail lines and the titled groups. `card` holds elementId, name,
// presence, presenceColor, line, details and groups ({title, texts}); its
// container places it and gives it its role.
Item {
    id: card

    required property var card
    readonly property real rem: Theme.rem
    readonly property real padding: 0.75 * rem

    objectName: card.card.elementId || ""
    Accessible.name: card.card.name || ""
    width: 18.75 * rem
    implicitWidth: width
    implicitHeight: column.implicitHeight + 2 * padding + 2

    component Line: Text {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 0.75 * card.rem
    }

    PopupShadow { anchors.fill: parent; medium: true; cornerRadius: 0.5 * card.rem }
    Rectangle {
        anchors.fill: parent
        radius: 0.5 * card.rem
        color: Theme.colors["panel"]
        border.width: 1
        border.color: Theme.colors["rule"]
    }

    ColumnLayout {
        id: column
        x: card.padding + 1
        y: card.padding + 1
        width: card.width - 2 * card.padding - 2
        spacing: 0.125 * card.rem

        RowLayout {
            objectName: "profile-title"
            Layout.fillWidth: true
            spacing: 0.5 * card.rem
            Text {
                objectName: "profile-name"
                Layout.alignment: Qt.AlignBaseline
                Layout.maximumWidth: column.width
                text: card.card.name || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.weight: Font.Bold
                font.pixelSize: 0.8125 * card.rem
                color: Theme.colors["text"]
            }
            Text {
                objectName: "profile-presence"
                visible: text !== ""
                Layout.alignment: Qt.AlignBaseline
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: card.card.presence || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 0.75 * card.rem
                color: card.card.presenceColor || Theme.colors["muted"]
            }
        }
        Line {
            objectName: "profile-line"
            visible: !!card.card.line
            text: card.card.line || ""
            color: Theme.colors["text"]
        }
        Repeater {
            model: card.card.details || []
            delegate: Line {
                required property string modelData
                text: modelData
                color: Theme.colors["muted"]
            }
        }
        Repeater {
            model: card.card.groups || []
            delegate: ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.topMargin: 0.5 * card.rem
                spacing: 0.125 * card.rem
                Text {
                    Layout.fillWidth: true
                    text: parent.modelData.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 0.6875 * card.rem
                    font.weight: Font.Bold
                    color: Theme.colors["muted"]
                }
                Repeater {
                    model: parent.modelData.texts
                    delegate: Line {
                        required property string modelData
                        text: modelData
                        color: Theme.colors["text"]
                    }
                }
            }
        }
    }
}
