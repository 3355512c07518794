import QtQuick
import QtQuick.Controls

// About velk: the version, one line on what it is and the font, "OK" and
// "Font Licence".
Dialog {
    id: dialog
    required property string version
    signal licence()

    title: "velk " + version
    modal: true
    anchors.centerIn: parent
    width: Math.min(480, parent.width - 48)
    closePolicy: Popup.CloseOnEscape
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Label {
        objectName: "aboutDetail"
        width: parent.width
        wrapMode: Text.Wrap
        text: "Who on your team, people and agents alike, is changing which files.\n\nSet in JetBrains Mono, under the SIL Open Font License."
    }

    footer: DialogButtonBox {
        Button {
            text: "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            Accessible.name: text
        }
        Button {
            text: "Font Licence"
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            Accessible.name: text
            onClicked: {
                dialog.close()
                dialog.licence()
            }
        }
    }
}
