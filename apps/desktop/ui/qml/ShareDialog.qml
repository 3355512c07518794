import QtQuick
import QtQuick.Dialogs

// The file chooser of "attach": files only, several at once.
FileDialog {
    fileMode: FileDialog.OpenFiles
    title: acceptLabel
}
