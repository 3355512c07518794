import QtQuick

// The root view until the main window's own view lands: the name, and the
// settings problem when there is one.
Item {
    id: root
    required property QtObject model

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            objectName: "brand"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "velk"
            font.family: "JetBrains Mono"
            font.pixelSize: 32
        }
        Text {
            objectName: "problem"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.model.loadProblem.length > 0
            text: root.model.loadProblem
            font.family: "JetBrains Mono"
            width: Math.min(implicitWidth, root.width - 48)
            wrapMode: Text.Wrap
        }
    }
}
