import QtQuick
import QtQuick.Controls

// The main window; launch sets its size, limits and title and puts the root
// view into its content.
ApplicationWindow {
    visible: false
}
