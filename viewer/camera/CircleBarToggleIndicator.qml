import QtQuick 2.4

// Two small dots under a circular gauge that shows its reading in two ways: the dot in the
// selected colour tells which way is on (left: the initial mode, right: the other). A change
// dims both dots, holds them dim for a moment, then lights the newly selected one.
Item {
    id: rootItem

    property bool initialMode: true
    property color selectedColor
    property color unselectedColor
    // The dots' current colours, animated on a mode change.
    property color selectedIndex0Color: selectedColor
    property color selectedIndex1Color: unselectedColor

    // A state entered while the indicator is being created is shown as it is, not animated.
    property bool _created: false

    width: 12
    height: 4

    Component.onCompleted: _created = true

    Rectangle {
        width: 4
        height: width
        radius: width / 2
        color: rootItem.selectedIndex0Color
    }

    Rectangle {
        anchors.right: parent.right
        width: 4
        height: width
        radius: width / 2
        color: rootItem.selectedIndex1Color
    }

    // Users show the indicator by its opacity (on hover, say): every change fades.
    Behavior on opacity {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    states: State {
        when: !rootItem.initialMode
        PropertyChanges {
            target: rootItem
            selectedIndex0Color: rootItem.unselectedColor
            selectedIndex1Color: rootItem.selectedColor
        }
    }

    // Either way: both dim together (200 ms), stay dim (100 ms), then the new state's colours
    // (200 ms), starting from whatever colours were reached when the mode changed.
    transitions: Transition {
        enabled: rootItem._created
        SequentialAnimation {
            ColorAnimation {
                properties: "selectedIndex0Color, selectedIndex1Color"
                to: rootItem.unselectedColor
                duration: 200
            }
            PauseAnimation {
                duration: 100
            }
            ColorAnimation {
                properties: "selectedIndex0Color, selectedIndex1Color"
                duration: 200
            }
        }
    }
}
