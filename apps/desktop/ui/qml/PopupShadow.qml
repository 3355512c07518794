import QtQuick

// The popups' large drop shadow: black at 10 %, 10 px down with 15 px blur
// and -3 px spread, and 4 px down with 6 px blur and -4 px spread. Fill the
// panel with it, beneath the panel's background. The blur is drawn ahead of
// time (tools/gen_shadow.py, served by ShadowImageProvider) and stretched
// as a nine-patch.
Item {
    id: shadow

    property real cornerRadius: 0

    BorderImage {
        x: -16; y: -4
        width: shadow.width + 32; height: shadow.height + 28
        border { left: 48; top: 44; right: 48; bottom: 48 }
        source: shadow.cornerRadius > 0 ? "image://velk/popup-shadow-round" : "image://velk/popup-shadow"
    }
}
