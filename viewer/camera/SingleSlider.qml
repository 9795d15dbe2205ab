import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"
import "qrc:/SliderSteps.js" as SliderSteps

// The one-handle slider of the camera views: a pill rail with a handle the user drags. While the
// handle is held its dot becomes a thin line and a faint line marks where the drag began; the
// release reports a change made by the user. A press beside the handle moves nothing. The normal
// look has a grey rail and green (active) or blue (remote) markers, the overlay look for use over
// the picture a white outline and white markers.
Item {
    id: itemRoot

    property real min: 0
    property real max: 100
    property real stepSize: 0
    property real range: stepSize > 0 ? (max - min) / stepSize : max - min
    property real value: 0
    property real valuePercentage: stepSize > 0 ? (value - min) / (max - min)
                                                : (value - min) / range
    property bool isOverlay: false
    readonly property int activemode: 0
    readonly property int remotemode: 1
    property int mode: activemode

    signal valueModifiedByUser()
    signal entered()
    signal exited()

    function getCurrentValueForMode() {
        return SliderSteps.imageForMode(itemRoot, "images/slider-value-current.png",
                                        "images/slider-remote-value-current.png")
    }

    function getSliderValueForMode() {
        return SliderSteps.imageForMode(itemRoot, "images/slider-value-new.png",
                                        "images/slider-remote-value-new.png")
    }

    height: rail.height
    implicitWidth: 100 + height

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

        // Reaches half a handle beyond the rail on every side, so the whole handle takes presses.
        MouseArea {
            id: dragArea

            property int selectedNod: -1
            property real startX: 0
            property real startPercentage: 0

            anchors.fill: parent
            anchors.margins: -(handle.width / 2 - rail.height / 2)
            preventStealing: true

            onPressed: {
                selectedNod = -1
                if (handleMouseArea.containsMouse) {
                    selectedNod = 0
                    startX = mouse.x
                    sliderOldvalue.oldValue = itemRoot.value
                    startPercentage = itemRoot.valuePercentage
                }
            }
            // Qt Quick reports the press position here right after onPressed, so a press on the
            // handle already rewrites the value from its own fraction (clamped and snapped).
            onMouseXChanged: {
                if (selectedNod !== 0 || !pressed || !mouse.accepted)
                    return
                // The divisor is the whole rail, not the 12 px shorter track.
                var p = SliderSteps.clampFraction(startPercentage + (mouse.x - startX) / rail.width)
                itemRoot.value = SliderSteps.valueAt(p, itemRoot.min, itemRoot.stepSize,
                                                     itemRoot.range)
            }
            onReleased: {
                if (selectedNod !== 0)
                    return
                if (sliderOldvalue.oldValue !== itemRoot.value)
                    itemRoot.valueModifiedByUser()
                sliderOldvalue.oldValue = itemRoot.value
            }
        }

        // The handle's travel: the rail less its round ends.
        Item {
            id: handleItem
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2

            Image {
                id: sliderOldvalue
                property real oldValue: 0
                source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                           : "images/slider-value-old.png"
                anchors.verticalCenter: parent.verticalCenter
                x: handleItem.width * (oldValue - itemRoot.min) / (itemRoot.max - itemRoot.min)
                visible: sliderNewvalue.visible
            }

            Item {
                id: handle
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                x: handleItem.width * itemRoot.valuePercentage - width / 2

                Image {
                    id: sliderCurrentvalue
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png"
                                               : itemRoot.getCurrentValueForMode()
                    visible: !sliderNewvalue.visible
                }

                Image {
                    id: sliderNewvalue
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                               : itemRoot.getSliderValueForMode()
                    visible: dragArea.pressed && dragArea.selectedNod == 0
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
