import QtQuick
import Velk

// A small line of text in the muted colour, or another the caller gives;
// its text is its name.
Text {
    wrapMode: Text.Wrap
    color: Theme.colors["muted"]
    font.family: "JetBrains Mono"
    font.pixelSize: 0.75 * Theme.rem
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
