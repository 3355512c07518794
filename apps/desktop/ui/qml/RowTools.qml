import QtQuick
import Velk

// The hover tools of a message: the quick reactions, then "react:{}",
// "reply:{}" and "more:{}", on a raised bar shown while the row is hovered.
Rectangle {
    id: bar
    required property var tools
    required property int row
    required property QtObject rows
    objectName: "tools:" + row
    implicitWidth: buttons.implicitWidth + 2
    implicitHeight: buttons.implicitHeight + 2
    color: Theme.colors["ground"]
    border.width: 1
    border.color: Theme.colors["rule"]

    PopupShadow { anchors.fill: parent; medium: true; z: -1 }

    Row {
        id: buttons
        x: 1
        y: 1
        Repeater {
            // By count: another row's tools refill the same buttons.
            model: bar.tools.quick.length
            delegate: RowElement {
                required property int index
                el: bar.tools.quick[index].button
                TapHandler { onTapped: bar.rows.clickQuick(bar.row, bar.tools.quick[parent.index].emoji) }
            }
        }
        RowElement {
            el: bar.tools.react
            TapHandler { onTapped: bar.rows.clickReact(bar.row) }
        }
        RowElement {
            el: bar.tools.reply
            TapHandler { onTapped: bar.rows.clickReply(bar.row) }
        }
        RowElement {
            id: more
            el: bar.tools.more
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onPressedChanged: if (pressed) {
                    const p = more.mapToItem(null, point.position.x, point.position.y)
                    bar.rows.openMessageMenu(bar.row, p.x, p.y)
                }
            }
        }
    }
}
