import QtQuick
import Qt5Compat.GraphicalEffects

// The popups' drop shadow, two layers of black at 10 %. Large: 10 px down
// with 15 px blur and -3 px spread, and 4 px down with 6 px blur and -4 px
// spread. Medium: 4 px down with 6 px blur and -1 px spread, and 2 px down
// with 4 px blur and -2 px spread. Fill the panel with it, beneath the
// panel's background.
Item {
    id: shadow

    property real cornerRadius: 0
    property bool medium: false

    // [down, blur, inset] of each layer.
    readonly property var farLayer: medium ? [4, 6, 1] : [10, 15, 3]
    readonly property var nearLayer: medium ? [2, 4, 2] : [4, 6, 4]

    Rectangle {
        id: far
        visible: false
        x: shadow.farLayer[2]; y: shadow.farLayer[2] + shadow.farLayer[0]
        width: shadow.width - 2 * shadow.farLayer[2]; height: shadow.height - 2 * shadow.farLayer[2]
        radius: shadow.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    GaussianBlur {
        x: far.x; y: far.y; width: far.width; height: far.height
        source: far
        radius: shadow.farLayer[1]
        samples: 2 * shadow.farLayer[1] + 1
        deviation: shadow.farLayer[1] / 2
        transparentBorder: true
    }
    Rectangle {
        id: near
        visible: false
        x: shadow.nearLayer[2]; y: shadow.nearLayer[2] + shadow.nearLayer[0]
        width: shadow.width - 2 * shadow.nearLayer[2]; height: shadow.height - 2 * shadow.nearLayer[2]
        radius: shadow.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    GaussianBlur {
        x: near.x; y: near.y; width: near.width; height: near.height
        source: near
        radius: shadow.nearLayer[1]
        samples: 2 * shadow.nearLayer[1] + 1
        deviation: shadow.nearLayer[1] / 2
        transparentBorder: true
    }
}
