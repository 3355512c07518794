import QtQuick
import QtQuick.Layouts
import Velk

// The band over the open conversation: the title, the guest pill, the
// topic line, the guest actions, the member count and the switches, on one
// baseline. When the line is short the switches keep their place: the
// topic is cut, the guest actions wrap onto more lines, and at last the
// title gives up to half of what is left.
Rectangle {
    id: band

    required property QtObject header
    readonly property real rem: Theme.rem
    // The line's width less what the pill, the member count and the
    // switches take, each with the spacing before it.
    readonly property real room: line.width
        - (pill.visible ? pill.implicitWidth + line.spacing : 0)
        - (members.visible ? members.implicitWidth + line.spacing : 0)
        - (switches.visible ? switches.implicitWidth + line.spacing : 0)
        - details.implicitWidth - line.spacing

    objectName: header.band.elementId
    Accessible.role: Accessible.Grouping
    Accessible.name: header.title.caption
    color: header.band.background
    implicitHeight: line.implicitHeight + (1.875 + 0.625) * rem + 1

    RowLayout {
        id: line
        x: band.rem
        y: 1.875 * band.rem
        width: parent.width - 2 * band.rem
        spacing: 0.625 * band.rem

        Text {
            id: title
            objectName: "channel-title"
            Layout.alignment: Qt.AlignBaseline
            // Cut only once the topic is gone and the guest actions are
            // down to their widest button, and never below half the room.
            Layout.preferredWidth: Math.min(implicitWidth, Math.max(0, band.room / 2,
                band.room - line.spacing - (guestActions.visible ? line.spacing + guestActions.widths.widest : 0)))
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: band.header.title.caption
            textFormat: Text.PlainText
            font.pixelSize: band.header.title.textSize
            font.weight: band.header.title.weight
            color: band.header.title.color
        }
        Rectangle {
            id: pill
            objectName: band.header.pill.elementId || "guest:pill-hidden"
            visible: !!band.header.pill.elementId
            Layout.alignment: Qt.AlignBaseline
            baselineOffset: pillText.y + pillText.baselineOffset
            implicitWidth: pillText.implicitWidth + 0.5 * band.rem
            implicitHeight: pillText.implicitHeight
            radius: 0.1875 * band.rem
            color: band.header.pill.background || "transparent"
            Accessible.role: Accessible.StaticText
            Accessible.name: pillText.text
            Text {
                id: pillText
                x: 0.25 * band.rem
                text: band.header.pill.caption || ""
                textFormat: Text.PlainText
                font.pixelSize: band.header.pill.textSize || 9
                font.weight: band.header.pill.weight || 700
                color: band.header.pill.color || "transparent"
            }
        }
        Text {
            id: topic
            objectName: band.header.topic.elementId
            Layout.alignment: Qt.AlignBaseline
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: band.header.topic.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: band.header.topic.textSize
            color: band.header.topic.color
        }
        Flow {
            id: guestActions
            objectName: "guest-actions"
            // The buttons on one line, and the widest of them.
            readonly property var widths: {
                let total = 0, widest = 0
                for (let i = 0; i < guestButtons.count; ++i) {
                    const w = guestButtons.itemAt(i) ? guestButtons.itemAt(i).implicitWidth : 0
                    total += (i > 0 ? spacing : 0) + w
                    widest = Math.max(widest, w)
                }
                return { line: total, widest: widest }
            }
            visible: guestButtons.count > 0
            Layout.alignment: Qt.AlignBaseline
            // What the title and a short stretch of the topic leave.
            Layout.preferredWidth: Math.min(widths.line, Math.max(widths.widest,
                band.room - title.width - 2 * line.spacing - Math.min(topic.implicitWidth, 8 * band.rem)))
            baselineOffset: guestButtons.count > 0 && guestButtons.itemAt(0) ? guestButtons.itemAt(0).baselineOffset : 0
            spacing: 0.375 * band.rem
            Repeater {
                id: guestButtons
                model: band.header.guestButtons
                delegate: ThemedButton {
                    required property var modelData
                    elementId: modelData.elementId
                    label: modelData.label
                    topPadding: 0.125 * band.rem
                    bottomPadding: 0.125 * band.rem
                    onClicked: band.header.click(elementId)
                }
            }
        }
        Text {
            id: members
            objectName: band.header.members.elementId || "channel-members-hidden"
            visible: !!band.header.members.elementId
            Layout.alignment: Qt.AlignBaseline
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: band.header.click("channel-members")
            text: band.header.members.caption || ""
            textFormat: Text.PlainText
            font.pixelSize: band.header.members.textSize || 12
            color: (membersHover.hovered ? band.header.members.hoverColor : band.header.members.color) || "transparent"
            HoverHandler { id: membersHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: band.header.click("channel-members") }
        }
        Row {
            id: switches
            visible: !!band.header.watch.elementId
            Layout.alignment: Qt.AlignBaseline
            baselineOffset: watch.baselineOffset
            spacing: 0.375 * band.rem
            ThemedToggle {
                id: watch
                elementId: band.header.watch.elementId || "channel:watch"
                label: band.header.watch.label || "watch"
                hint: band.header.watch.name || ""
                on: !!band.header.watch.on
                onClicked: band.header.click(elementId)
            }
            ThemedToggle {
                elementId: band.header.mute.elementId || "channel:mute"
                label: band.header.mute.label || "mute"
                hint: band.header.mute.name || ""
                on: !!band.header.mute.on
                onClicked: band.header.click(elementId)
            }
        }
        ThemedToggle {
            id: details
            Layout.alignment: Qt.AlignBaseline
            elementId: band.header.details.elementId
            label: band.header.details.label
            hint: band.header.details.name
            on: band.header.details.on
            onClicked: band.header.click(elementId)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: band.header.band.borderColor
    }
}
