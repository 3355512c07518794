import QtQuick
import QtQuick.Layouts
import Velk

// The settings window over the main window: a backdrop that takes every
// press, wheel and hover, and the panel with the title, where the server
// comes from, the page list, the current page with the error line under
// it, and the footer. A click outside the panel closes nothing.
Rectangle {
    id: backdrop

    required property SettingsViewModel view
    readonly property real rem: Theme.rem

    objectName: view.backdropId
    color: Qt.rgba(0, 0, 0, 0.55)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Item {
        id: panel

        objectName: backdrop.view.panelId
        width: 45 * backdrop.rem
        height: Math.min(backdrop.height * 0.94, column.naturalHeight + 2 * 1.375 * backdrop.rem)
        anchors.centerIn: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: backdrop.view.panelName
        KeyContext.name: backdrop.view.keyContext
        KeyContext.target: backdrop.view

        PopupShadow { anchors.fill: parent }
        Rectangle {
            anchors.fill: parent
            color: Theme.colors["ground"]
            border.width: 1
            border.color: Theme.colors["rule"]
        }

        ColumnLayout {
            id: column

            readonly property real naturalHeight: title.implicitHeight + source.implicitHeight
                + Math.max(pageList.implicitHeight, sectionsContent.implicitHeight) + 0.5 * backdrop.rem
                + footer.implicitHeight + 0.875 * backdrop.rem

            anchors.fill: parent
            anchors.margins: 1.375 * backdrop.rem
            spacing: 0

            Text {
                id: title
                text: backdrop.view.title
                color: Theme.colors["text"]
                font.family: "JetBrains Mono"
                font.pixelSize: 1.0625 * backdrop.rem
                font.weight: 700
            }
            Text {
                id: source
                objectName: backdrop.view.sourceId
                Layout.fillWidth: true
                topPadding: 0.375 * backdrop.rem
                wrapMode: Text.Wrap
                text: backdrop.view.source
                color: Theme.colors["muted"]
                font.family: "JetBrains Mono"
                font.pixelSize: 0.75 * backdrop.rem
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 0
                Layout.topMargin: 0.5 * backdrop.rem
                spacing: 1.125 * backdrop.rem

                Column {
                    id: pageList
                    objectName: backdrop.view.pagesId
                    Layout.preferredWidth: 8.75 * backdrop.rem
                    Layout.alignment: Qt.AlignTop
                    topPadding: 0.75 * backdrop.rem
                    spacing: 0.125 * backdrop.rem
                    Accessible.role: Accessible.List
                    Accessible.name: "Pages"
                    Repeater {
                        model: backdrop.view.pages
                        delegate: SettingsPageEntry {
                            required property int index
                            width: pageList.width
                            onClicked: backdrop.view.selectPage(index)
                        }
                    }
                }
                Flickable {
                    id: sections
                    objectName: backdrop.view.sectionsId
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 0
                    Layout.minimumHeight: 0
                    clip: true
                    contentWidth: width
                    contentHeight: sectionsContent.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds

                    Column {
                        id: sectionsContent
                        width: sections.width

                        StackLayout {
                            id: stack
                            width: parent.width
                            currentIndex: backdrop.view.page
                            implicitHeight: children[currentIndex] ? children[currentIndex].implicitHeight : 0
                            // A page is made when it is first shown, then kept.
                            component Page: Loader {
                                required property int page
                                readonly property bool current: stack.currentIndex === page
                                active: false
                                onCurrentChanged: if (current) active = true
                                Component.onCompleted: if (current) active = true
                            }
                            Page { page: 0; sourceComponent: SettingsAccountPage { view: backdrop.view } }
                            Page { page: 1; sourceComponent: SettingsProfilePage { view: backdrop.view } }
                            Page { page: 2; sourceComponent: SettingsMessagesPage { view: backdrop.view } }
                            Page { page: 3; sourceComponent: SettingsNotificationsPage { view: backdrop.view } }
                            Page { page: 4; sourceComponent: SettingsAgentsPage { view: backdrop.view } }
                            Page { page: 5; sourceComponent: SettingsPrivacyPage { view: backdrop.view } }
                        }
                        Text {
                            objectName: backdrop.view.errorId
                            visible: backdrop.view.hasError
                            width: parent.width
                            topPadding: 0.75 * backdrop.rem
                            wrapMode: Text.Wrap
                            text: backdrop.view.errorText
                            color: Theme.colors["error"]
                            font.family: "JetBrains Mono"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
            Item {
                id: footer
                Layout.fillWidth: true
                Layout.topMargin: 0.875 * backdrop.rem
                implicitHeight: footerRow.implicitHeight + 0.875 * backdrop.rem
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.colors["rule"]
                }
                RowLayout {
                    id: footerRow
                    y: 0.875 * backdrop.rem
                    width: parent.width
                    spacing: 0.625 * backdrop.rem
                    Text {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: backdrop.view.footer
                        color: Theme.colors["muted"]
                        font.family: "JetBrains Mono"
                        font.pixelSize: 0.6875 * backdrop.rem
                    }
                    ThemedButton {
                        visible: backdrop.view.showCancel
                        elementId: backdrop.view.cancelId
                        label: "Cancel"
                        onClicked: backdrop.view.cancel()
                    }
                    ThemedButton {
                        elementId: backdrop.view.saveId
                        label: "Save"
                        primary: true
                        onClicked: backdrop.view.save()
                    }
                }
            }
        }
    }
}
