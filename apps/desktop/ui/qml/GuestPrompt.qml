import QtQuick
import Velk

// The bar under the header while a guest prompt is open: the member
// buttons of an assignment, or the kick or ban question with its
// confirmation; Cancel last.
Rectangle {
    id: bar

    required property QtObject header
    readonly property real rem: Theme.rem
    readonly property var prompt: header.prompt
    readonly property bool open: !!prompt.elementId
    readonly property bool asking: open && prompt.kind !== "assign"

    objectName: open ? prompt.elementId : "guest:prompt-hidden"
    visible: open
    Accessible.role: Accessible.Grouping
    Accessible.name: asking ? prompt.question.caption : (open ? prompt.assignLabel.caption : "")
    color: open ? prompt.background : "transparent"
    implicitHeight: open ? flow.implicitHeight + 2 * 0.5 * rem + 1 : 0

    Flow {
        id: flow
        x: bar.rem
        y: 0.5 * bar.rem
        width: parent.width - 2 * bar.rem
        spacing: 0.375 * bar.rem

        Text {
            visible: bar.open && !bar.asking
            height: cancel.height
            verticalAlignment: Text.AlignVCenter
            text: visible ? bar.prompt.assignLabel.caption : ""
            textFormat: Text.PlainText
            font.pixelSize: visible ? bar.prompt.assignLabel.textSize : 13
            color: visible ? bar.prompt.assignLabel.color : "transparent"
        }
        Repeater {
            model: bar.header.promptMembers
            delegate: ThemedButton {
                required property var modelData
                elementId: modelData.elementId
                label: modelData.label
                topPadding: 0.125 * bar.rem
                bottomPadding: 0.125 * bar.rem
                onClicked: bar.header.click(elementId)
            }
        }
        Text {
            objectName: visible ? bar.prompt.question.elementId : "guest:question-hidden"
            visible: bar.asking
            // Grows to fill the line the two buttons leave.
            width: Math.max(Math.min(implicitWidth, flow.width),
                            flow.width - confirm.width - cancel.width - 2 * flow.spacing)
            height: Math.max(implicitHeight, cancel.height)
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: visible ? bar.prompt.question.caption : ""
            textFormat: Text.PlainText
            font.pixelSize: visible ? bar.prompt.question.textSize : 13
            color: Theme.colors["text"]
        }
        ThemedButton {
            id: confirm
            visible: bar.asking
            primary: true
            elementId: visible ? bar.prompt.confirm.elementId : "guest:confirm"
            label: visible ? bar.prompt.confirm.label : ""
            topPadding: 0.125 * bar.rem
            bottomPadding: 0.125 * bar.rem
            onClicked: bar.header.click(elementId)
        }
        ThemedButton {
            id: cancel
            visible: bar.open
            elementId: "guest:cancel"
            label: bar.open ? bar.prompt.cancel.label : "Cancel"
            topPadding: 0.125 * bar.rem
            bottomPadding: 0.125 * bar.rem
            onClicked: bar.header.click(elementId)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: bar.open ? bar.prompt.borderColor : "transparent"
    }
}
