import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"
import "qrc:/SliderSteps.js" as SliderSteps

// The value slider of the control library: a rounded rail, a round handle and small value
// markers. A press on the rail makes the value jump there, a drag moves it, and with
// `wheelEnabled` the wheel steps it (pixel distances only). Values are continuous or whole steps.
// Markers come in the active (green) and remote (blue) modes or white over video. Every release
// and every wheel step reports `valueModifiedByUser()`, changed or not.
Item {
    id: itemRoot

    property real min: 0
    property real max: 100
    property real stepSize: 0
    property real range: stepSize > 0 ? (max - min) / stepSize : max - min
    property real value: 0
    // A scale without span keeps the handle at the left end.
    property real valuePercentage: max === min ? 0
                                   : stepSize > 0 ? (value - min) / (max - min)
                                                  : (value - min) / range
    property bool wheelEnabled: false
    property real wheelSensitivity: 1
    property bool isOverlay: false
    readonly property int activemode: 0
    readonly property int remotemode: 1
    property int mode: activemode
    property alias sliderHandleObjectName: sliderhandle.objectName
    property alias sliderCurrentObjectName: sliderCurrentValue.objectName

    signal valueModifiedByUser()
    signal pressed()
    signal entered()
    signal exited()

    // Feeds a wheel or scroll distance received elsewhere, whatever `wheelEnabled` says.
    function scroll(deltaY) {
        dragArea.handleWheel(deltaY)
    }

    function getHandleForMode() {
        return SliderSteps.imageForMode(itemRoot, "images/slider-handle.png",
                                        "images/slider-remote-handle.png")
    }

    function getCurrentValueForMode() {
        return SliderSteps.imageForMode(itemRoot, "images/slider-value-current.png",
                                        "images/slider-remote-value-current.png")
    }

    function getSliderValueForMode() {
        return SliderSteps.imageForMode(itemRoot, "images/slider-value-new.png",
                                        "images/slider-remote-value-new.png")
    }

    function _valueAt(p) {
        return SliderSteps.valueAt(SliderSteps.clampFraction(p), min, stepSize, range)
    }

    height: rail.height
    implicitWidth: height + 200

    states: State {
        name: "disabled"
        when: !itemRoot.enabled
        PropertyChanges { target: itemRoot; opacity: Style.color.disabled }
    }

    BorderImage {
        id: rail
        source: itemRoot.isOverlay ? "images/slider-overlay-rail-12.png" : "images/slider-rail-12.png"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        border.left: 7
        border.right: 7

        // Reaches half a handle beyond the rail on every side, as tall as the handle.
        MouseArea {
            id: dragArea

            property real startX: 0
            property real startPercentage: 0
            // Wheel distance gathered in stepped mode until it moves the value.
            property real wheelDelta: 0

            // One wheel distance in pixels; positive moves towards max.
            function handleWheel(delta) {
                if (delta === 0)
                    return
                if (itemRoot.stepSize <= 0) {
                    var p = SliderSteps.clampFraction(
                        itemRoot.valuePercentage + delta * itemRoot.wheelSensitivity / itemRoot.width)
                    itemRoot.value = itemRoot.min + p * itemRoot.range
                } else {
                    wheelDelta += delta * itemRoot.wheelSensitivity
                    var oldValue = itemRoot.value
                    itemRoot.value = itemRoot._valueAt(itemRoot.valuePercentage
                                                       + wheelDelta / itemRoot.width)
                    // Small distances add up until they move the value by more than half a
                    // step; at an end, pushing further gathers nothing.
                    if (itemRoot.value != oldValue
                            || (wheelDelta > 0 && itemRoot.value === itemRoot.max)
                            || (wheelDelta < 0 && itemRoot.value === itemRoot.min))
                        wheelDelta = 0
                }
                itemRoot.valueModifiedByUser()
            }

            anchors.fill: parent
            anchors.margins: -(handle.width / 2 - rail.height / 2)
            preventStealing: true

            onPressed: {
                itemRoot.pressed()
                if (!handleMouseArea.containsMouse) {
                    // The pointer's distance from the track's start over the whole rail width.
                    itemRoot.value = itemRoot._valueAt((mouse.x - handle.width / 2) / rail.width)
                }
                sliderOldValue.oldValue = itemRoot.value
                startX = mouse.x
                startPercentage = itemRoot.valuePercentage
                wheelDelta = 0
            }
            onMouseXChanged: {
                if (!pressed || !mouse.accepted)
                    return
                itemRoot.value = itemRoot._valueAt(startPercentage + (mouse.x - startX) / rail.width)
            }
            onReleased: {
                itemRoot.valueModifiedByUser()
                sliderOldValue.oldValue = itemRoot.value
            }
            onEntered: itemRoot.entered()
            onExited: itemRoot.exited()
            onWheel: {
                if (wheel.buttons !== Qt.NoButton || !itemRoot.wheelEnabled) {
                    wheel.accepted = false
                    return
                }
                wheel.accepted = true
                // Devices that report only angle steps give no pixel distance: nothing moves.
                handleWheel(wheel.pixelDelta.y)
            }
        }

        // The handle's travel: the rail less its round ends.
        Item {
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2

            Image {
                id: sliderOldValue
                property real oldValue: 0
                source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                           : "images/slider-value-old.png"
                anchors.verticalCenter: parent.verticalCenter
                x: itemRoot.max === itemRoot.min ? 0
                   : parent.width * (oldValue - itemRoot.min) / (itemRoot.max - itemRoot.min)
                visible: dragArea.pressed
            }

            Item {
                id: handle
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                x: parent.width * itemRoot.valuePercentage - width / 2

                Image {
                    id: sliderhandle
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-handle.png"
                                               : itemRoot.getHandleForMode()
                    visible: dragArea.pressed || handleMouseArea.containsMouse
                }

                Image {
                    id: sliderCurrentValue
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png"
                                               : itemRoot.getCurrentValueForMode()
                    visible: !dragArea.pressed
                }

                Image {
                    id: sliderNewValue
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                               : itemRoot.getSliderValueForMode()
                    visible: dragArea.pressed
                }

                // Tracks hovering only: presses fall through to the drag area beneath.
                MouseArea {
                    id: handleMouseArea
                    anchors.fill: parent
                    hoverEnabled: true
                    propagateComposedEvents: true
                    onPressed: mouse.accepted = false
                    onEntered: itemRoot.entered()
                    onExited: itemRoot.exited()
                }
            }
        }
    }
}
