import QtQuick
import Velk

// A section's upper-case heading.
Text {
    topPadding: 0.875 * Theme.rem
    bottomPadding: 0.375 * Theme.rem
    color: Theme.colors["muted"]
    font.family: "JetBrains Mono"
    font.pixelSize: 0.6875 * Theme.rem
    font.weight: 700
}
