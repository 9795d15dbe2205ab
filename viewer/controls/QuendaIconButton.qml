import QtQuick 2.4
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// A button that is only a picture, as large as its image unless sized by its user. Dims at
// once while pressed and fades to a dimmed look while disabled; can be a toggle and can join an
// ExclusiveGroup (which reads and writes `checked`).
Item {
    id: itemRoot

    property alias source: icon.source
    readonly property bool pressed: mousearea.pressed || externallyPressed
    // Lets the user force the pressed look, for example while a key is held.
    property bool externallyPressed: false
    property bool togglable: false
    property bool toggled: false
    property bool hoverEnabled: false
    readonly property bool isHovered: hoverEnabled && mousearea.containsMouse
    property ExclusiveGroup exclusiveGroup: null
    property alias checked: itemRoot.toggled

    signal clicked()
    signal entered()
    signal exited()

    implicitWidth: icon.width
    implicitHeight: icon.height

    onTogglableChanged: if (!togglable) toggled = false

    onExclusiveGroupChanged: {
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(itemRoot)
    }

    Image {
        id: icon
        anchors.centerIn: parent
        smooth: false
    }

    MouseArea {
        id: mousearea
        anchors.fill: parent
        // A button faded out completely takes no clicks; the test is on the button's own
        // opacity, not that of its parents. Qt Quick counts the edge pixel of an item as
        // inside it, so a 0 x 0 button (no picture) would still take a click on its exact
        // position without the size test.
        enabled: itemRoot.enabled && itemRoot.opacity > 0 && width > 0 && height > 0
        hoverEnabled: itemRoot.hoverEnabled
        onClicked: {
            if (itemRoot.togglable)
                itemRoot.toggled = !itemRoot.toggled
            itemRoot.clicked()
        }
        onEntered: itemRoot.entered()
        onExited: itemRoot.exited()
    }

    state: enabled ? "" : "disabled"
    states: [
        State {
            name: "pressed"
            when: itemRoot.pressed
            PropertyChanges { target: itemRoot; opacity: Style.color.pressed }
        },
        State {
            name: "disabled"
            when: !itemRoot.enabled
            PropertyChanges { target: itemRoot; opacity: Style.color.disabled }
        }
    ]
    transitions: [
        Transition {
            from: ""
            to: "disabled"
            reversible: true
            NumberAnimation {
                target: itemRoot
                property: "opacity"
                duration: Style.animations.disableAnimationDuration
                easing.type: Easing.InOutSine
            }
        }
    ]
}
