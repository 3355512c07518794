import QtQuick
import QtQuick.Layouts
import Velk

// The conversation list: one delegate per sidebar row, drawn from the
// values the model computes; clicks go back to it by key.
ListView {
    id: list

    property var sidebar: null
    readonly property real rem: Theme.rem

    objectName: "channels"
    Accessible.role: Accessible.List
    Accessible.name: "Conversations"
    model: sidebar ? sidebar.rows : null
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // No current row, so no highlight follows one; the selection is drawn
    // from the rows' values.
    currentIndex: -1
    footer: Item { width: 1; height: 0.5 * list.rem }

    delegate: Item {
        id: row

        required property int index
        required property var model
        readonly property int kind: model.kind
        readonly property bool hovered: hover.hovered

        width: list.width
        height: kind === 0 ? shelf.height : kind === 2 ? caption.height : box.height

        HoverHandler { id: hover; cursorShape: row.kind === 2 ? Qt.ArrowCursor : Qt.PointingHandCursor }

        // Section header and its note.
        Column {
            id: shelf
            visible: row.kind === 0
            x: 0.375 * list.rem
            width: parent.width - 0.75 * list.rem
            Item {
                objectName: row.kind === 0 ? row.model.elementId : ""
                Accessible.role: row.model.accessibleRole
                Accessible.name: row.model.accessibleName
                width: parent.width
                height: head.implicitHeight + row.model.paddingTop + row.model.paddingBottom
                Row {
                    id: head
                    x: 0.125 * list.rem
                    y: row.model.paddingTop
                    spacing: 0.25 * list.rem
                    Text {
                        width: 0.75 * list.rem
                        text: row.model.marker
                        textFormat: Text.PlainText
                        font.pixelSize: 0.6875 * list.rem
                        color: Theme.colors["muted"]
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: row.model.label
                        textFormat: Text.PlainText
                        font.pixelSize: row.model.textSize
                        font.bold: row.model.bold
                        color: row.hovered ? row.model.hoverText : row.model.textColor
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: list.sidebar.shelf_clicked(row.model.key)
                }
            }
            Text {
                objectName: row.model.noteId
                visible: row.model.note !== ""
                width: parent.width
                leftPadding: 1.125 * list.rem
                bottomPadding: 0.25 * list.rem
                text: row.model.note
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 0.6875 * list.rem
                color: Theme.colors["muted"]
            }
        }

        // A caption under an agent owner.
        Text {
            id: caption
            visible: row.kind === 2
            x: 0.375 * list.rem
            width: parent.width - 0.75 * list.rem
            leftPadding: row.model.paddingLeft
            topPadding: row.model.paddingTop
            text: row.model.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: row.model.textSize
            color: row.model.textColor
        }

        // A conversation or a foldable group.
        Rectangle {
            id: box
            visible: row.kind === 1 || row.kind === 3
            objectName: visible ? row.model.elementId : ""
            Accessible.role: row.model.accessibleRole
            Accessible.name: row.model.accessibleName
            x: 0.375 * list.rem
            width: parent.width - 0.75 * list.rem
            height: line.implicitHeight + row.model.paddingTop + row.model.paddingBottom
            opacity: row.model.opacity
            color: row.hovered ? row.model.hoverBackground : row.model.background

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: (mouse) => {
                    if (mouse.button === Qt.RightButton && row.kind === 1)
                        list.sidebar.row_right_pressed(row.model.key, mapToItem(null, mouse.x, mouse.y))
                }
                onClicked: (mouse) => {
                    if (mouse.button !== Qt.LeftButton) return
                    if (row.kind === 1) list.sidebar.row_clicked(row.model.key)
                    else list.sidebar.fold_clicked(row.model.key)
                }
            }

            RowLayout {
                id: line
                x: row.model.paddingLeft
                y: row.model.paddingTop
                width: parent.width - x - 0.5 * list.rem
                spacing: 0.375 * list.rem

                Text {
                    visible: row.model.marker !== "" || row.model.markerBlank
                    Layout.preferredWidth: 0.75 * list.rem
                    text: row.model.marker
                    textFormat: Text.PlainText
                    font.pixelSize: 0.6875 * list.rem
                    color: Theme.colors["muted"]
                    MouseArea {
                        anchors.fill: parent
                        enabled: row.model.markerToggles
                        onPressed: list.sidebar.marker_pressed(row.model.key)
                    }
                }
                Column {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Text {
                        width: parent.width
                        text: row.model.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: row.model.textSize
                        font.bold: row.model.bold
                        font.family: row.model.mono ? "JetBrains Mono" : Qt.application.font.family
                        color: row.model.textColor
                    }
                    Text {
                        visible: row.model.detail !== ""
                        width: parent.width
                        text: row.model.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 0.6875 * list.rem
                        color: Theme.colors["muted"]
                    }
                }
                Rectangle {
                    objectName: row.model.dotId
                    visible: row.model.dotId !== ""
                    Layout.preferredWidth: 0.4375 * list.rem
                    Layout.preferredHeight: 0.4375 * list.rem
                    radius: width / 2
                    color: row.model.dotColor
                }
                Rectangle {
                    objectName: visible ? "badge:" + row.model.key : ""
                    visible: row.model.badge !== ""
                    Layout.minimumWidth: 1.125 * list.rem
                    Layout.preferredWidth: count.implicitWidth + 0.75 * list.rem
                    Layout.preferredHeight: count.implicitHeight
                    radius: height / 2
                    color: row.model.badgeColor
                    Text {
                        id: count
                        anchors.centerIn: parent
                        text: row.model.badge
                        textFormat: Text.PlainText
                        font.pixelSize: 0.6875 * list.rem
                        font.bold: true
                        color: row.model.badgeTextColor
                    }
                }
            }
        }
    }
}
