import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Velk

// The details panel: the agent box, the people of the open conversation
// with their machines and sessions, and "Changing now" with its overlap
// and intent rows. Every value comes from `details` (DetailsView).
Rectangle {
    id: panel

    required property QtObject details
    readonly property real rem: Theme.rem
    readonly property string mono: "JetBrains Mono"

    objectName: details.box.elementId
    Accessible.role: details.box.role
    Accessible.name: details.box.name
    color: details.box.background
    clip: true

    // A section caption as core styles it ("AGENT", "PEOPLE").
    component Caption: Text {
        required property var element
        Layout.fillWidth: true
        text: element.caption
        textFormat: Text.PlainText
        topPadding: element.paddingTop
        rightPadding: element.paddingRight
        bottomPadding: element.paddingBottom
        leftPadding: element.paddingLeft
        font.pixelSize: element.textSize
        font.weight: element.weight
        color: element.color
    }
    component Plain: Text {
        textFormat: Text.PlainText
        font.pixelSize: 0.75 * panel.rem
        color: Theme.colors["muted"]
    }
    // A button of the panel: role, name and the tint hover from core.
    component Tinted: Rectangle {
        id: tinted
        required property var element
        property bool active: element.role === Accessible.Button
        readonly property bool hovered: hover.hovered
        signal pressed()
        signal hoverToggled(bool inside)
        objectName: element.elementId
        Accessible.role: element.role
        Accessible.name: element.name
        Accessible.onPressAction: if (active) pressed()
        color: active && hover.hovered ? element.hoverBackground : "transparent"
        HoverHandler {
            id: hover
            cursorShape: tinted.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onHoveredChanged: tinted.hoverToggled(hovered)
        }
        TapHandler {
            enabled: tinted.active
            onTapped: tinted.pressed()
        }
    }

    Rectangle {
        objectName: "presence-rule"
        width: 1
        height: parent.height
        color: panel.details.box.borderColor
        z: 1
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.leftMargin: 1
        contentWidth: width
        contentHeight: column.implicitHeight + panel.details.box.paddingTop
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: T.ScrollBar {
            id: bar
            objectName: "presence-scroll"
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            padding: 2
            visible: policy !== T.ScrollBar.AlwaysOff
            minimumSize: width / height
            contentItem: Rectangle {
                implicitWidth: bar.interactive ? 6 : 2
                implicitHeight: bar.interactive ? 6 : 2
                radius: width / 2
                color: Theme.colors["muted"]
                opacity: 0.0
            }
            // Shown while scrolled or held; fades a moment after.
            states: State {
                name: "active"
                when: bar.policy === T.ScrollBar.AlwaysOn || (bar.active && bar.size < 1.0)
                PropertyChanges { target: bar.contentItem; opacity: 0.75 }
            }
            transitions: Transition {
                from: "active"
                SequentialAnimation {
                    PauseAnimation { duration: 450 }
                    NumberAnimation { target: bar.contentItem; duration: 200; property: "opacity"; to: 0.0 }
                }
            }
        }

        ColumnLayout {
            id: column
            y: panel.details.box.paddingTop
            width: flick.width
            spacing: 0

            ColumnLayout {
                objectName: "details:agent"
                visible: panel.details.agent.elementId !== ""
                Layout.fillWidth: true
                spacing: 0.125 * panel.rem
                Caption { element: panel.details.agent.caption }
                Text {
                    Layout.fillWidth: true
                    leftPadding: 0.875 * panel.rem
                    rightPadding: 0.875 * panel.rem
                    text: panel.details.agent.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: panel.mono
                    font.weight: Font.Bold
                    font.pixelSize: 0.8125 * panel.rem
                    color: Theme.colors["text"]
                }
                Plain {
                    Layout.fillWidth: true
                    leftPadding: 0.875 * panel.rem
                    rightPadding: 0.875 * panel.rem
                    text: panel.details.agent.on
                    wrapMode: Text.Wrap
                }
                Plain {
                    Layout.fillWidth: true
                    visible: text !== ""
                    leftPadding: 0.875 * panel.rem
                    rightPadding: 0.875 * panel.rem
                    topPadding: 0.25 * panel.rem
                    text: panel.details.agent.takingOn
                    wrapMode: Text.Wrap
                    color: Theme.colors["text"]
                }
                Plain {
                    Layout.fillWidth: true
                    visible: text !== ""
                    leftPadding: 0.875 * panel.rem
                    rightPadding: 0.875 * panel.rem
                    text: panel.details.agent.lastActive
                    font.pixelSize: 0.6875 * panel.rem
                }
            }

            Caption {
                objectName: "people-caption"
                element: panel.details.peopleCaption
            }
            // A column of its own: a layout whose repeated children are remade
            // can be laid out again before it has dropped the old ones.
            Column {
                id: people
                visible: (panel.details.people || []).length > 0
                Layout.fillWidth: true
                topPadding: 0.0625 * panel.rem
                bottomPadding: 0.0625 * panel.rem
                spacing: 2 * 0.0625 * panel.rem
                Repeater {
                    model: panel.details.people
                    delegate: ColumnLayout {
                        id: person
                        required property var modelData
                        objectName: modelData.elementId
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.nick
                        x: 0.625 * panel.rem
                        // Read from the column by name: a removed row has no parent.
                        width: people.width - 2 * 0.625 * panel.rem
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Tinted {
                                element: person.modelData.toggle
                                color: "transparent"
                                Layout.preferredWidth: 0.875 * panel.rem
                                Layout.fillHeight: true
                                onPressed: panel.details.personOpen(person.modelData.nick)
                                Text {
                                    anchors.centerIn: parent
                                    text: person.modelData.toggle.caption
                                    textFormat: Text.PlainText
                                    font.pixelSize: person.modelData.toggle.textSize
                                    color: person.modelData.toggle.color
                                }
                            }
                            Tinted {
                                id: message
                                element: person.modelData.message
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                implicitHeight: line.implicitHeight + element.paddingTop + element.paddingBottom
                                onPressed: panel.details.messagePerson(person.modelData.nick)
                                onHoverToggled: (inside) => panel.details.hoverPerson(person.modelData.nick, "", inside)
                                RowLayout {
                                    id: line
                                    x: message.element.paddingLeft
                                    y: message.element.paddingTop
                                    // Packed left; the name gives way when the row is narrow.
                                    width: Math.min(implicitWidth, message.width - message.element.paddingLeft - message.element.paddingRight)
                                    spacing: 0.375 * panel.rem
                                    Rectangle {
                                        objectName: "dot:" + person.modelData.nick
                                        Layout.preferredWidth: 0.4375 * panel.rem
                                        Layout.preferredHeight: 0.4375 * panel.rem
                                        radius: width / 2
                                        color: person.modelData.dot
                                    }
                                    Plain {
                                        visible: person.modelData.isOperator
                                        text: "@"
                                        font.pixelSize: 0.8125 * panel.rem
                                    }
                                    Text {
                                        Layout.minimumWidth: 0
                                        Layout.preferredWidth: implicitWidth + 1
                                        text: person.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.weight: Font.Bold
                                        font.pixelSize: 0.8125 * panel.rem
                                        color: person.modelData.nameColor
                                    }
                                    Rectangle {
                                        visible: person.modelData.kind.caption !== ""
                                        implicitWidth: pill.implicitWidth
                                        implicitHeight: pill.implicitHeight
                                        color: person.modelData.kind.background
                                        radius: 0.25 * panel.rem
                                        Text {
                                            id: pill
                                            text: person.modelData.kind.caption
                                            textFormat: Text.PlainText
                                            leftPadding: person.modelData.kind.paddingLeft
                                            rightPadding: person.modelData.kind.paddingRight
                                            font.pixelSize: person.modelData.kind.textSize
                                            font.weight: Font.Bold
                                            color: person.modelData.kind.color
                                        }
                                    }
                                    Plain {
                                        visible: text !== ""
                                        text: person.modelData.agents
                                    }
                                    Plain {
                                        visible: person.modelData.you
                                        text: "you"
                                        font.pixelSize: 0.6875 * panel.rem
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: person.modelData.machines
                            delegate: ColumnLayout {
                                id: machine
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 0
                                Plain {
                                    Layout.fillWidth: true
                                    leftPadding: 2 * panel.rem
                                    topPadding: 0.125 * panel.rem
                                    text: machine.modelData.caption
                                    elide: Text.ElideRight
                                    font.pixelSize: 0.6875 * panel.rem
                                }
                                Repeater {
                                    model: machine.modelData.sessions
                                    delegate: Tinted {
                                        id: session
                                        required property var modelData
                                        element: modelData.box
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 2 * panel.rem
                                        implicitHeight: sessionLine.implicitHeight + element.paddingTop + element.paddingBottom
                                        onPressed: panel.details.openSession(modelData.conversation)
                                        onHoverToggled: (inside) => panel.details.hoverPerson(modelData.machine, modelData.session, inside)
                                        RowLayout {
                                            id: sessionLine
                                            x: session.element.paddingLeft
                                            y: session.element.paddingTop
                                            width: session.width - session.element.paddingLeft - session.element.paddingRight
                                            spacing: 0.375 * panel.rem
                                            Text {
                                                Layout.alignment: Qt.AlignBaseline
                                                text: session.modelData.agent
                                                textFormat: Text.PlainText
                                                font.family: panel.mono
                                                font.pixelSize: 0.6875 * panel.rem
                                                color: Theme.colors["text"]
                                            }
                                            Plain {
                                                Layout.alignment: Qt.AlignBaseline
                                                Layout.fillWidth: true
                                                Layout.minimumWidth: 0
                                                visible: text !== ""
                                                text: session.modelData.detail
                                                elide: Text.ElideRight
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "changing"
                visible: panel.details.changing.shown
                Layout.fillWidth: true
                Layout.topMargin: 0.875 * panel.rem
                spacing: 0
                Tinted {
                    id: header
                    element: panel.details.changing.header
                    Layout.fillWidth: true
                    Layout.leftMargin: 0.625 * panel.rem
                    Layout.rightMargin: 0.625 * panel.rem
                    implicitHeight: headerLine.implicitHeight + 2 * 0.1875 * panel.rem
                    onPressed: panel.details.changingNow()
                    RowLayout {
                        id: headerLine
                        x: 0.25 * panel.rem
                        y: 0.1875 * panel.rem
                        width: header.width - 0.5 * panel.rem
                        spacing: 0.375 * panel.rem
                        Plain {
                            Layout.preferredWidth: 0.625 * panel.rem
                            text: panel.details.changing.marker
                            font.pixelSize: 0.6875 * panel.rem
                        }
                        Text {
                            text: "Changing now"
                            textFormat: Text.PlainText
                            font.pixelSize: 0.75 * panel.rem
                            font.weight: Font.Bold
                            color: panel.details.changing.titleColor
                        }
                        Plain {
                            Layout.fillWidth: true
                            text: String(panel.details.changing.count)
                        }
                    }
                }
                Item {
                    visible: panel.details.changing.open
                    Layout.preferredHeight: 0.25 * panel.rem
                }
                Repeater {
                    model: panel.details.changing.overlaps
                    delegate: Rectangle {
                        id: overlap
                        required property var modelData
                        objectName: modelData.elementId
                        Layout.fillWidth: true
                        Layout.leftMargin: 0.5 * panel.rem
                        Layout.rightMargin: 0.5 * panel.rem
                        Layout.bottomMargin: 0.25 * panel.rem
                        implicitHeight: overlapColumn.implicitHeight + 2 * 0.3125 * panel.rem
                        color: "transparent"
                        Rectangle { width: 2; height: parent.height; color: Theme.colors["warning"] }
                        ColumnLayout {
                            id: overlapColumn
                            x: 2 + 0.5 * panel.rem
                            y: 0.3125 * panel.rem
                            width: overlap.width - x - 0.5 * panel.rem
                            spacing: 0
                            Plain {
                                Layout.fillWidth: true
                                text: overlap.modelData.path
                                elide: Text.ElideRight
                                font.family: panel.mono
                                color: Theme.colors["warning"]
                            }
                            Plain {
                                Layout.fillWidth: true
                                text: overlap.modelData.names
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
                Repeater {
                    model: panel.details.changing.intents
                    delegate: Rectangle {
                        id: intent
                        required property var modelData
                        objectName: modelData.elementId
                        Layout.fillWidth: true
                        Layout.leftMargin: 0.5 * panel.rem
                        Layout.rightMargin: 0.5 * panel.rem
                        Layout.bottomMargin: 0.25 * panel.rem
                        implicitHeight: intentColumn.implicitHeight + 2 * 0.3125 * panel.rem
                        color: "transparent"
                        Rectangle { width: 2; height: parent.height; color: intent.modelData.border }
                        ColumnLayout {
                            id: intentColumn
                            x: 2 + 0.5 * panel.rem
                            y: 0.3125 * panel.rem
                            width: intent.width - x - 0.5 * panel.rem
                            spacing: 0
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 0.375 * panel.rem
                                // The name label: the name, then " · {agent}".
                                Row {
                                    Layout.alignment: Qt.AlignBaseline
                                    baselineOffset: intentName.baselineOffset
                                    Text {
                                        id: intentName
                                        text: intent.modelData.name.caption
                                        textFormat: Text.PlainText
                                        font.pixelSize: 0.75 * panel.rem
                                        font.weight: Font.Bold
                                        color: intent.modelData.name.color
                                    }
                                    Plain {
                                        visible: text !== ""
                                        text: intent.modelData.second.caption
                                    }
                                }
                                Plain {
                                    Layout.alignment: Qt.AlignBaseline
                                    text: intent.modelData.session
                                    font.family: panel.mono
                                }
                                Item { Layout.fillWidth: true }
                                Plain {
                                    Layout.alignment: Qt.AlignBaseline
                                    visible: text !== ""
                                    text: intent.modelData.until
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: intent.modelData.summary
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 0.75 * panel.rem
                                color: Theme.colors["text"]
                            }
                            Repeater {
                                model: intent.modelData.files
                                delegate: Plain {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    text: modelData.path
                                    elide: Text.ElideRight
                                    font.family: panel.mono
                                    font.pixelSize: 0.6875 * panel.rem
                                    color: modelData.color
                                }
                            }
                            Plain {
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: intent.modelData.also
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
