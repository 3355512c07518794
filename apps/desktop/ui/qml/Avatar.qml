import QtQuick
import Velk

// A person's round avatar: their picture once it has arrived, else their
// initials on a circle of their colour. An animation steps through its
// frames by their delays until it rests on its first frame.
Item {
    id: avatar
    // The window model, the nick, the avatar address when known ("" asks
    // the chat model), and the side in px.
    property QtObject window
    property string nick
    property string address: ""
    property real size: 36

    readonly property var look: window && window.avatars
        ? window.avatars.look(nick, address, size, window.avatars.revision) : null
    readonly property bool hasPicture: look !== null && look.shows !== "initials"
    readonly property bool playing: hasPicture && look.shows === "animated" && look.frames > 1
    property int frame: 0

    width: (look ? look.sideRem : size / 16) * Theme.rem
    height: width
    Accessible.role: Accessible.Graphic
    Accessible.name: nick

    onPlayingChanged: if (!playing) frame = 0
    // A reused row shows another person: their animation starts over.
    onNickChanged: frame = 0
    onAddressChanged: frame = 0

    Rectangle {
        objectName: "avatar-initials"
        visible: !avatar.hasPicture
        anchors.fill: parent
        radius: width / 2
        color: avatar.hasPicture || !avatar.look ? "transparent" : avatar.look.background
        Text {
            anchors.centerIn: parent
            readonly property bool drawn: avatar.look !== null && !avatar.hasPicture
            // Never empty (an empty Text watches the viewport).
            text: drawn ? avatar.look.initials : " "
            color: drawn ? avatar.look.textColor : "transparent"
            font.weight: drawn ? avatar.look.fontWeight : Font.Bold
            font.pixelSize: Math.max(1, (drawn ? avatar.look.textRem : 0) * Theme.rem)
        }
    }

    // Decoded near the circle's size; drawn cover-scaled and cut round.
    PictureItem {
        objectName: "avatar-picture"
        visible: avatar.hasPicture && loaded
        anchors.fill: parent
        avatars: avatar.hasPicture ? avatar.window.avatars : null
        key: avatar.hasPicture ? avatar.look.key : ""
        frame: avatar.playing ? avatar.frame : 0
        round: true
    }

    Timer {
        running: avatar.playing && avatar.visible
        repeat: false
        interval: avatar.playing ? Math.max(20, avatar.look.delays[avatar.frame] || 100) : 100
        onTriggered: {
            avatar.frame = (avatar.frame + 1) % avatar.look.frames
            restart()
        }
    }
}
