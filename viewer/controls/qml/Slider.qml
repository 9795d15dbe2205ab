import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The seek bar of the playback control bar. Shows `value` (0 to 1) as a handle on a rail and
// reports the user's choice through userChangedValue: at the press, after every 100 ms rest
// while held, and at the release, so the video follows a drag without a seek per mouse move.
// While dragged the handle follows the pointer and ignores positions the owner writes.
Item {
    id: slider

    property real value: 0
    property real internalValue: 0
    property real knobRadius: 43
    property bool dragged: mouseArea.pressed
    property bool hovered: handleMouseArea.containsMouse
    property real horizontalSpace: 8

    signal userChangedValue(real newValue)

    height: 60
    opacity: enabled ? 1 : Style.color.disabled

    Item {
        id: bar
        height: slider.height
        anchors.verticalCenter: parent.verticalCenter
        x: slider.horizontalSpace
        width: slider.width - 2 * slider.horizontalSpace
    }

    BorderImage {
        id: barImage
        source: "qrc:/images/slider-overlay-rail-12.png"
        height: 12
        border { left: 7; top: 0; right: 7; bottom: 0 }
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: bar.left
        anchors.leftMargin: slider.knobRadius / 2 - height / 2
        // The rail reaches half its height beyond the outermost handle centres.
        width: slider.width - slider.knobRadius + height - 2 * slider.horizontalSpace
    }

    MouseArea {
        id: mouseArea
        anchors.left: bar.left
        anchors.right: bar.right
        anchors.top: bar.top
        anchors.bottom: bar.bottom
        // Presses somewhat below the bar still seek: the control bar sits at the window's
        // bottom edge and the pointer tends to overshoot it.
        anchors.bottomMargin: slider.knobRadius * -1.4
        hoverEnabled: false
        acceptedButtons: Qt.LeftButton

        // newX: pointer x in this area (0 at the bar's left edge).
        function updatePosition(newX) {
            var x = newX - 0.5 * slider.knobRadius
            var upperLimit = bar.width - slider.knobRadius
            if (x < 0)
                x = 0
            if (x > upperLimit)
                x = upperLimit
            slider.value = x / (bar.width - slider.knobRadius)
            slider.internalValue = slider.value
        }

        onPressed: {
            updatePosition(mouse.x)
            slider.userChangedValue(slider.value)
        }
        onPositionChanged: {
            updatePosition(mouse.x)
            updateVideoPositionTimer.restart()
        }
        onReleased: {
            updateVideoPositionTimer.stop()
            updatePosition(mouse.x)
            slider.userChangedValue(slider.value)
        }
    }

    Timer {
        id: updateVideoPositionTimer
        // The pointer counts as resting after this long without a move.
        interval: 100
        repeat: false
        running: false
        onTriggered: slider.userChangedValue(slider.value)
    }

    Item {
        id: handle
        property real privValue: Math.max(0, Math.min(1, slider.dragged ? slider.internalValue : slider.value))
        width: 43
        height: 43
        anchors.verticalCenter: barImage.verticalCenter
        x: bar.x + privValue * (bar.width - slider.knobRadius) - (width - slider.knobRadius)

        Image {
            anchors.centerIn: parent
            source: "qrc:/images/slider-overlay-handle.png"
            visible: mouseArea.pressed || handleMouseArea.containsMouse
        }

        Image {
            id: handleImageCurrent
            anchors.centerIn: parent
            source: slider.dragged ? "qrc:/images/slider-overlay-value-new.png"
                                   : "qrc:/images/slider-overlay-value-current.png"
        }

        MouseArea {
            id: handleMouseArea
            anchors.fill: parent
            hoverEnabled: true
            propagateComposedEvents: true
            // Only tells whether the pointer is over the handle; presses fall through to the
            // rail's area so that a click on the handle seeks like anywhere else.
            onPressed: mouse.accepted = false
        }
    }
}
