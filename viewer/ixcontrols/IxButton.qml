import QtQuick 2.0
import "qrc:/QuendaStyles"

// The pill-shaped push button of the Ix set: an upper-case caption and, with `isToggle`, an
// indicator light at the right end that `toggled` lights and `blink` makes blink. It dims while
// pressed and reports a click at every release, also one that ends outside the button.
Item {
    id: itemRoot

    property string text: "Label"
    property string background: "images/button.png"
    property string backgroundOverlay: "images/button-overlay.png"
    property string led: "images/button-dot-off.png"
    property string ledOn: "images/button-dot-active.png"
    property bool isOverlay: false
    property bool isToggle: false
    // Lit by the user or by the blinking, never by a click.
    property bool toggled: false
    property real buttonOpacity: 1
    property real durationOn: ledBehaviour.durationOn
    property real durationOff: ledBehaviour.durationOff
    // Blink cycles, 0 for endless; `blink` overwrites it.
    property real loops: ledBehaviour.loops

    signal clicked()
    signal hovered()
    signal exited()

    function blink(mode, loops) {
        ledBehaviour.blink(mode, loops)
    }

    function stopBlinking() {
        ledBehaviour.stopBlinking()
    }

    implicitWidth: 200
    implicitHeight: 34
    opacity: buttonOpacity

    IxAnimationStyle {
        id: ledBehaviour
        animation: blinking
    }

    // Only the middle stretches: the rounded 16-pixel ends keep their width.
    BorderImage {
        id: buttonBackground
        width: itemRoot.width
        height: itemRoot.height
        source: itemRoot.isOverlay ? itemRoot.backgroundOverlay : itemRoot.background
        border { left: 16; top: 0; right: 16; bottom: 0 }
        transformOrigin: Item.TopLeft
    }

    Text {
        id: buttonLabel
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 1
        text: itemRoot.text
        color: Style.color.foregroundBrightT
        font.family: QuendaFonts.regularText.name
        font.pixelSize: 14
        font.capitalization: Font.AllUppercase
    }

    Image {
        id: ledImage
        width: 6
        height: 6
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        source: itemRoot.led
        visible: itemRoot.isToggle
    }

    MouseArea {
        id: mousearea
        anchors.fill: parent
        enabled: itemRoot.opacity !== 0
        hoverEnabled: true
        onPressed: itemRoot.opacity = 0.3
        // Back to following `buttonOpacity`, so a later change of it still shows.
        onReleased: {
            itemRoot.opacity = Qt.binding(function() { return itemRoot.buttonOpacity })
            itemRoot.clicked()
        }
        onEntered: itemRoot.hovered()
        onExited: itemRoot.exited()
    }

    SequentialAnimation {
        id: blinking
        loops: itemRoot.loops !== 0 ? itemRoot.loops : Animation.Infinite
        PropertyAction { target: itemRoot; property: "toggled"; value: true }
        PauseAnimation { duration: itemRoot.durationOn }
        PropertyAction { target: itemRoot; property: "toggled"; value: false }
        PauseAnimation { duration: itemRoot.durationOff }
    }

    states: State {
        name: "toggled"
        when: itemRoot.toggled
        PropertyChanges {
            target: ledImage
            source: itemRoot.isOverlay ? "images/button-overlay-dot.png" : itemRoot.ledOn
        }
    }
}
