import QtQuick
import Qt5Compat.GraphicalEffects

// The popups' large drop shadow: black at 10 %, 10 px down with 15 px blur
// and -3 px spread, and 4 px down with 6 px blur and -4 px spread. Fill the
// panel with it, beneath the panel's background.
Item {
    id: shadow

    property real cornerRadius: 0

    Rectangle {
        id: far
        visible: false
        x: 3; y: 3 + 10
        width: shadow.width - 6; height: shadow.height - 6
        radius: shadow.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    GaussianBlur {
        x: far.x; y: far.y; width: far.width; height: far.height
        source: far
        radius: 15
        samples: 31
        deviation: 7.5
        transparentBorder: true
    }
    Rectangle {
        id: near
        visible: false
        x: 4; y: 4 + 4
        width: shadow.width - 8; height: shadow.height - 8
        radius: shadow.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    GaussianBlur {
        x: near.x; y: near.y; width: near.width; height: near.height
        source: near
        radius: 6
        samples: 13
        deviation: 3
        transparentBorder: true
    }
}
