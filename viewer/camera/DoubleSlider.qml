import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"
import "qrc:/SliderSteps.js" as SliderSteps

// The range slider of the camera views: a pill rail with a lower and an upper handle. Dragging
// never lets the handles pass each other and keeps them 0.04 of the track apart; while a handle
// is held its dot becomes a thin line and a faint line marks where the drag began, and the
// release reports a change made by the user. Looks as SingleSlider: grey rail with green or blue
// markers, or the white overlay look.
Item {
    id: itemRoot

    property real min: 0
    property real max: 100
    property real stepSize: 0
    property real range: stepSize > 0 ? (max - min) / stepSize : max - min
    property real valueMin: 0
    property real valueMax: 0
    property real valuePercentageMin: stepSize > 0 ? (valueMin - min) / (max - min)
                                                   : (valueMin - min) / range
    property real valuePercentageMax: stepSize > 0 ? (valueMax - min) / (max - min)
                                                   : (valueMax - min) / range
    property bool isOverlay: false
    readonly property int activemode: 0
    readonly property int remotemode: 1
    property int mode: activemode

    // The least distance between the handles, as a fraction of the track.
    readonly property real _handleGap: 0.04

    signal valueModifiedByUser()

    function getCurrentValueForMode() {
        return SliderSteps.imageForMode(itemRoot, "images/slider-value-current.png",
                                        "images/slider-remote-value-current.png")
    }

    function getSliderValueForMode() {
        return SliderSteps.imageForMode(itemRoot, "images/slider-value-new.png",
                                        "images/slider-remote-value-new.png")
    }

    height: rail.height
    implicitWidth: 200 + height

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

        // Reaches half a handle beyond the rail on every side, so the whole handles take presses.
        MouseArea {
            id: dragArea

            // The handle taken by the current or last press: -1 none, 0 lower, 1 upper.
            property int selectedNod: -1
            property real startX: 0
            property real startPercentage: 0

            anchors.fill: parent
            anchors.margins: -(handleMin.width / 2 - rail.height / 2)
            preventStealing: true

            function takenHandle(x) {
                var overMin = handleMouseAreaMin.containsMouse
                var overMax = handleMouseAreaMax.containsMouse
                if (overMin && overMax) {
                    // Handle centres lie 22 px right of their x, the track 22 px right of this
                    // area's left edge: this is the midpoint of the centres. On it, the upper.
                    var midpoint = handleMin.x + handleMin.width + (handleMax.x - handleMin.x) / 2
                    return x < midpoint ? 0 : 1
                }
                if (overMin)
                    return 0
                if (overMax)
                    return 1
                return -1
            }

            onPressed: {
                selectedNod = takenHandle(mouse.x)
                if (selectedNod === -1)
                    return
                startX = mouse.x
                if (selectedNod === 0) {
                    sliderOldValueMin.oldValue = itemRoot.valueMin
                    startPercentage = itemRoot.valuePercentageMin
                } else {
                    sliderOldValueMax.oldValue = itemRoot.valueMax
                    startPercentage = itemRoot.valuePercentageMax
                }
            }
            // Qt Quick reports the press position here right after onPressed, so a press on a
            // handle already rewrites its value from its own fraction (kept apart, snapped).
            onMouseXChanged: {
                if (selectedNod === -1 || !pressed || !mouse.accepted)
                    return
                // The divisor is the whole rail, not the 12 px shorter track.
                var p = startPercentage + (mouse.x - startX) / rail.width
                if (selectedNod === 0) {
                    // The gap to the upper handle wins over the left end.
                    p = Math.min(Math.max(0, p), itemRoot.valuePercentageMax - itemRoot._handleGap)
                    itemRoot.valueMin = SliderSteps.valueAt(p, itemRoot.min, itemRoot.stepSize,
                                                            itemRoot.range)
                } else {
                    // The right end wins over the gap to the lower handle.
                    p = Math.min(Math.max(itemRoot.valuePercentageMin + itemRoot._handleGap, p), 1)
                    itemRoot.valueMax = SliderSteps.valueAt(p, itemRoot.min, itemRoot.stepSize,
                                                            itemRoot.range)
                }
            }
            onReleased: {
                if (selectedNod === 0) {
                    if (sliderOldValueMin.oldValue !== itemRoot.valueMin)
                        itemRoot.valueModifiedByUser()
                    sliderOldValueMin.oldValue = itemRoot.valueMin
                } else if (selectedNod === 1) {
                    if (sliderOldValueMax.oldValue !== itemRoot.valueMax)
                        itemRoot.valueModifiedByUser()
                    sliderOldValueMax.oldValue = itemRoot.valueMax
                }
            }
        }

        // The lower handle's travel: the rail less its round ends.
        Item {
            id: minHandleItem
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2

            Image {
                id: sliderOldValueMin
                property real oldValue: 0
                source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                           : "images/slider-value-old.png"
                anchors.verticalCenter: parent.verticalCenter
                x: minHandleItem.width * (oldValue - itemRoot.min) / (itemRoot.max - itemRoot.min)
                visible: sliderNewValueMin.visible
            }

            Item {
                id: handleMin
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                x: minHandleItem.width * itemRoot.valuePercentageMin - width / 2

                Image {
                    id: sliderCurrentValueMin
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png"
                                               : itemRoot.getCurrentValueForMode()
                    visible: !sliderNewValueMin.visible
                }

                Image {
                    id: sliderNewValueMin
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                               : itemRoot.getSliderValueForMode()
                    visible: dragArea.pressed && dragArea.selectedNod == 0
                }

                // Tracks hovering only: presses fall through to the drag area beneath.
                MouseArea {
                    id: handleMouseAreaMin
                    anchors.fill: parent
                    hoverEnabled: true
                    propagateComposedEvents: true
                    onPressed: mouse.accepted = false
                }
            }
        }

        // The upper handle's travel, the same as the lower one's.
        Item {
            id: maxHandleItem
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2

            Image {
                id: sliderOldValueMax
                property real oldValue: 0
                source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                           : "images/slider-value-old.png"
                anchors.verticalCenter: parent.verticalCenter
                x: maxHandleItem.width * (oldValue - itemRoot.min) / (itemRoot.max - itemRoot.min)
                visible: sliderNewValueMax.visible
            }

            Item {
                id: handleMax
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                x: maxHandleItem.width * itemRoot.valuePercentageMax - width / 2

                Image {
                    id: sliderCurrentValueMax
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png"
                                               : itemRoot.getCurrentValueForMode()
                    visible: !sliderNewValueMax.visible
                }

                Image {
                    id: sliderNewValueMax
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                               : itemRoot.getSliderValueForMode()
                    visible: dragArea.pressed && dragArea.selectedNod == 1
                }

                MouseArea {
                    id: handleMouseAreaMax
                    anchors.fill: parent
                    hoverEnabled: true
                    propagateComposedEvents: true
                    onPressed: mouse.accepted = false
                }
            }
        }
    }
}
