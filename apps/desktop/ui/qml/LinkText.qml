import QtQuick
import Velk

// A message text whose links open through the window and whose links and
// handles show their target as a tooltip.
MessageText {
    id: label
    required property QtObject rows
    onLinkActivated: (target) => label.rows.openLink(target)

    Loader {
        active: label.tooltip.length > 0
        sourceComponent: TextTooltip { visible: true; text: label.tooltip }
    }
}
