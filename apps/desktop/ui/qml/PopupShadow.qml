import QtQuick
import Velk

// The popups' large drop shadow: black at 10 %, 10 px down with 15 px blur
// and -3 px spread, and 4 px down with 6 px blur and -4 px spread. Fill the
// panel with it, beneath the panel's background. The blur is drawn ahead of
// time (tools/gen_shadow.py) and stretched as a nine-patch by ShadowPatch.
Item {
    id: shadow

    property real cornerRadius: 0
    // The medium shadow is drawn as the large one for now.
    property bool medium: false

    ShadowPatch {
        x: -16; y: -4
        width: shadow.width + 32; height: shadow.height + 28
        round: shadow.cornerRadius > 0
    }
}
