import QtQuick 2.4
import "qrc:/QuendaStyles"

// An on/off switch with a bold caption: the caption, then a pill-shaped track whose round knob
// sits at the left end (off) or the right end (on). A click flips the switch; the knob can also
// be dragged, and on release the switch takes the nearer end. Only the track reacts.
Item {
    id: root

    property alias text: textItem.text
    // The caption itself, for restyling (size, colour).
    property alias textItem: textItem
    property bool toggled: false
    // Horizontal travel in pixels from which a press counts as a drag.
    property int _toggleThreshold: 5

    implicitHeight: 24
    implicitWidth: childrenRect.width

    QuendaText {
        id: textItem
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        font.family: QuendaFonts.boldText.name
        font.weight: Font.Bold
    }

    Rectangle {
        id: toggleSwitch
        anchors.left: textItem.right
        anchors.leftMargin: 10
        width: 48
        height: root.height
        radius: height / 2
        color: Style.color.foregroundBrightT
        border.width: 1
        border.color: Style.color.foregroundDarkT
        smooth: true

        Item {
            id: toggleCircleContainer
            anchors.fill: parent
            anchors.margins: 2

            Rectangle {
                id: toggleCircle
                height: parent.height
                width: height
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: Style.color.background
                border.width: 3
                border.color: Style.color.foregroundDark
            }
        }

        MouseArea {
            id: mousearea

            // The knob's x and the mouse x (track coordinates) when the press began.
            property real startX: 0
            property real pressedX: 0
            // The knob's x at the "on" end.
            property real maxX: toggleCircleContainer.width - toggleCircle.width
            // Where the knob is while pressed.
            property real targetX: 0
            // Whether the current press has become a drag.
            property bool moved: false

            anchors.fill: parent

            onPressed: {
                startX = toggleCircle.x
                targetX = startX
                pressedX = mouse.x
                moved = false
            }
            onMouseXChanged: {
                if (!moved && Math.abs(mouseX - pressedX) >= root._toggleThreshold)
                    moved = true
                var x = startX + (mouseX - pressedX)
                if (x < 0)
                    x = 0
                else if (x > maxX)
                    x = maxX
                targetX = x
            }
            onReleased: {
                // A knob dropped exactly in the middle turns the switch off.
                if (moved)
                    root.toggled = targetX > maxX / 2
                else
                    root.toggled = !root.toggled
            }
        }

        states: [
            State {
                name: ""
                when: !mousearea.pressed && !root.toggled
                PropertyChanges { target: toggleCircle; x: 0 }
            },
            State {
                name: "toggled"
                when: !mousearea.pressed && root.toggled
                PropertyChanges {
                    target: toggleCircle
                    x: toggleCircleContainer.width - toggleCircle.width
                    color: Style.color.active
                }
            },
            State {
                name: "pressed"
                when: mousearea.pressed
                PropertyChanges { target: toggleCircle; x: mousearea.targetX }
            }
        ]

        transitions: [
            Transition {
                to: "toggled"
                reversible: true
                ParallelAnimation {
                    NumberAnimation { property: "x"; duration: 200; easing.type: Easing.InOutSine }
                    ColorAnimation { property: "color"; duration: 200; easing.type: Easing.InOutSine }
                }
            },
            Transition {
                to: "pressed"
                reversible: true
                NumberAnimation { property: "x"; duration: 200; easing.type: Easing.InOutSine }
            }
        ]
    }
}
