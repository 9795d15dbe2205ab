import QtQuick 2.0
import "qrc:/QuendaStyles"

// The draggable slider of the Ix set: Qt Quick's drag moves a round handle along a rail and the
// value follows the handle linearly from min to max. The handle is placed from the value once, on
// completion; afterwards only dragging couples them, from handle to value. No steps, wheel,
// keys, signals or modes.
Rectangle {
    id: itemRoot

    property bool isOverlay: false
    property real min: 0
    property real max: 100
    property real value: (max - min) / 2
    property real range: max - min
    // One per cent of the span.
    property real percentage: range / 100
    // A scale without span keeps the handle at the left end.
    property real valuePercentage: percentage === 0 ? 0 : (value - min) / percentage
    property bool debug: false

    // Magenta with alpha 0: paints nothing.
    color: Qt.rgba(255, 0, 255, 0)
    height: handle.height
    implicitWidth: height + 200

    Component.onCompleted: {
        if (debug) {
            console.log("____________\nmin: " + min + "\nmax: " + max + "\nrange: " + range
                        + "\npercentage: " + percentage + "\nvalue: " + value
                        + "\nvaluePercentage:" + valuePercentage)
        }
    }

    BorderImage {
        id: sliderRail
        source: itemRoot.isOverlay ? "images/slider-overlay-rail-12.png" : "images/slider-rail-12.png"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: (itemRoot.height - sliderRail.height) / 2
        anchors.rightMargin: (itemRoot.height - sliderRail.height) / 2
        border { left: 7; top: 0; right: 7; bottom: 0 }

        // Runs after the handle has been placed: the handle's completion comes first.
        Component.onCompleted: sliderOldValue.x = handle.x + sliderRail.height / 2

        Image {
            id: sliderOldValue
            source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                       : "images/slider-value-old.png"
            anchors.verticalCenter: parent.verticalCenter
            visible: handleArea.pressed
        }
    }

    Item {
        id: handle
        width: 44
        height: 44
        anchors.verticalCenter: parent.verticalCenter
        Drag.active: handleArea.drag.active

        // A value outside the scale starts in the middle.
        Component.onCompleted: {
            if (itemRoot.value < itemRoot.min || itemRoot.value > itemRoot.max)
                itemRoot.value = itemRoot.min + itemRoot.range / 2
            x = itemRoot.percentage === 0 ? 0
                : (itemRoot.value - itemRoot.min) / itemRoot.percentage
                  * (itemRoot.width - itemRoot.height) / 100
        }
        // Only a held handle writes the value; layout and scripts moving it do not.
        onXChanged: {
            if (handleArea.pressed)
                itemRoot.value = itemRoot.min + x / (handleArea.drag.maximumX / 100) * itemRoot.percentage
        }

        Image {
            id: sliderhandle
            anchors.centerIn: parent
            source: itemRoot.isOverlay ? "images/slider-overlay-handle.png" : "images/slider-handle.png"
            visible: handleArea.containsMouse || handleArea.pressed
        }

        Image {
            id: sliderCurrentValue
            anchors.centerIn: parent
            source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png"
                                       : "images/slider-value-current.png"
            visible: !handleArea.pressed
        }

        Image {
            id: sliderNewValue
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 1
            source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                       : "images/slider-value-new.png"
            visible: handleArea.pressed
        }

        MouseArea {
            id: handleArea
            anchors.fill: parent
            hoverEnabled: true
            drag.target: handle
            drag.axis: Drag.XAxis
            drag.minimumX: 0
            drag.maximumX: itemRoot.width - handle.height
            onReleased: sliderOldValue.x = handle.x + sliderRail.height / 2
        }
    }
}
