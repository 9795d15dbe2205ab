import QtQuick 2.0
import QuendaView 1.0
import "qrc:/QuendaStyles"

// The headset's health-and-safety warning on a black square, drawn through its own layer so
// that it can also serve as the headset's overlay picture. It reports when the user is done
// with it: a click, any key, or 8 seconds of showing emit dismiss(). It never hides itself;
// hiding it is the owner's answer to dismiss().
Rectangle {
    id: rootItem

    signal dismiss()

    width: 1024
    height: 1024
    visible: false
    color: "black"
    layer.enabled: true
    layer.smooth: true

    // Every showing gets the full count, and a hidden overlay asks nothing: a count left
    // running from an earlier showing would cut the next one short or dismiss a warning no
    // longer on show, and a hidden item keeps the key focus it had unless it hands it back.
    onVisibleChanged: {
        if (visible) {
            rootItem.focus = true
            autoHideTimer.restart()
        } else {
            autoHideTimer.stop()
            rootItem.focus = false
        }
    }

    Keys.onPressed: rootItem.dismiss()

    Timer {
        id: autoHideTimer
        interval: 8000
        repeat: false
        onTriggered: rootItem.dismiss()
    }

    // The warning is laid out for a height of 580 pixels: smaller overlays shrink it to fit,
    // larger ones leave it at its natural size.
    OculusHSWItem {
        scale: Math.min(1, rootItem.height / 580)
        anchors.centerIn: parent
    }

    MouseArea {
        anchors.fill: parent
        onClicked: rootItem.dismiss()
    }
}
