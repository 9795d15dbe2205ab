import QtQuick 2.4
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// A value text with a small arrow above it that opens and closes a pop-up panel: a click flips
// `extended`, and the user opens or closes its panel from that flag. While `extendingEnabled`
// is false the button looks disabled and neither takes clicks nor tracks the pointer.
Item {
    id: itemRoot

    property alias text: buttonLabel.text
    readonly property bool pressed: mousearea.pressed || externallyPressed
    // Lets the user show the pressed look without a press.
    property bool externallyPressed: false
    property bool extendingEnabled: true
    // Written by users too, to close one panel when another opens; that emits no clicked().
    property bool extended: false

    signal clicked()
    signal entered()
    signal exited()

    implicitWidth: buttonLabel.paintedWidth
    implicitHeight: 34

    Text {
        id: buttonLabel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 1
        color: Style.color.foregroundBrightT
        font.pixelSize: 14
        font.family: QuendaFonts.regularText.name
    }

    // Shown while the button can extend and is hovered or extended: it rises 4 px onto the
    // label as it fades in, and points down only while extended under the pointer.
    Image {
        id: arrowIcon

        property real visibleState: itemRoot.extendingEnabled
                                    && (mousearea.containsMouse || itemRoot.extended) ? 1 : 0

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: buttonLabel.top
        anchors.bottomMargin: 4 * (visibleState - 1)
        source: "../images/icon-dropdown-arrow.png"
        smooth: false
        opacity: visibleState
        rotation: itemRoot.extended && mousearea.containsMouse ? 0 : 180

        Behavior on visibleState {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
        Behavior on rotation {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }

    // Six pixels wider than the label on each side.
    MouseArea {
        id: mousearea
        anchors.fill: parent
        anchors.leftMargin: -6
        anchors.rightMargin: -6
        hoverEnabled: itemRoot.extendingEnabled
        onClicked: {
            if (!itemRoot.extendingEnabled)
                return
            itemRoot.extended = !itemRoot.extended
            itemRoot.clicked()
        }
        onEntered: itemRoot.entered()
        onExited: itemRoot.exited()
    }

    state: enabled ? "" : "disabled"
    states: [
        State {
            name: "pressed"
            when: itemRoot.extendingEnabled && itemRoot.pressed
            PropertyChanges { target: itemRoot; opacity: Style.color.pressed }
        },
        State {
            name: "disabled"
            when: !itemRoot.enabled || !itemRoot.extendingEnabled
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
