import QtQuick
import Velk

// A message's reactions: one chip per emoji with its count; a click
// reacts with that emoji, or takes the reaction back.
Flow {
    id: chips
    required property var reactions
    required property int row
    required property QtObject rows
    spacing: 0.25 * Theme.rem
    topPadding: 0.25 * Theme.rem

    Repeater {
        model: chips.reactions
        delegate: Rectangle {
            id: chip
            required property var modelData
            readonly property var el: modelData.chip
            objectName: el.elementId
            Accessible.role: Accessible.Button
            Accessible.name: el.name
            implicitWidth: content.implicitWidth + (el.padLeft || 0.375 * Theme.rem) + (el.padRight || 0.375 * Theme.rem)
            implicitHeight: content.implicitHeight + (el.padTop || 0.0625 * Theme.rem) + (el.padBottom || 0.0625 * Theme.rem)
            radius: height / 2
            color: el.background
            border.width: el.borderPx || 1
            border.color: hover.hovered && el.hoverBorder.a > 0 ? el.hoverBorder : el.borderColor
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 0.25 * Theme.rem
                Text {
                    text: chip.modelData.emoji
                    font.pixelSize: 0.8125 * Theme.rem
                }
                Text {
                    text: chip.modelData.count.caption
                    color: chip.modelData.count.color
                    font.pixelSize: chip.modelData.count.textSize
                    font.weight: chip.modelData.count.weight || 400
                }
            }
            HoverHandler { id: hover; enabled: !chips.rows || !chips.rows.scrolling; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: chips.rows.clickReaction(chips.row, chip.modelData.emoji) }
        }
    }
}
