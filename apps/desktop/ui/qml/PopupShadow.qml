import QtQuick
import Velk

// The popups' drop shadows, black at 10 % in two layers. Large: 10 px down
// with 15 px blur and -3 px spread, and 4 px down with 6 px blur and -4 px
// spread. Medium: 4 px down with 6 px blur and -1 px spread, and 2 px down
// with 4 px blur and -2 px spread. Fill the panel with it, beneath the
// panel's background. The blur is drawn ahead of time (tools/gen_shadow.py)
// and stretched around the panel as a nine-patch by ShadowPatch.
ShadowPatch {
    property real cornerRadius: 0
    round: cornerRadius > 0
}
