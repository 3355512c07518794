import QtQuick
import QtQuick.Controls

// The font licence: a modal prompt with the text and one "OK" button.
Dialog {
    id: dialog
    required property string licence

    title: "JetBrains Mono"
    modal: true
    anchors.centerIn: parent
    width: Math.min(640, parent.width - 48)
    height: Math.min(520, parent.height - 48)
    standardButtons: Dialog.Ok
    closePolicy: Popup.CloseOnEscape

    ScrollView {
        anchors.fill: parent
        TextArea {
            objectName: "licenceText"
            readOnly: true
            wrapMode: TextEdit.Wrap
            text: dialog.licence
        }
    }
}
