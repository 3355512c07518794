import QtQuick
import QtQuick.Templates as T
import Velk

T.MenuSeparator {
    id: control

    Accessible.role: Accessible.Separator
    Accessible.name: "separator"
    topPadding: 0.25 * Theme.rem
    bottomPadding: 0.25 * Theme.rem
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Rectangle {
        implicitWidth: 14 * Theme.rem
        implicitHeight: 1
        color: Theme.colors["rule"]
    }
}
