import QtQuick 2.4
import "qrc:/"

// Shows one label at a time and swaps labels with a slide: the new label comes in from one side
// while the old one leaves on the opposite side. Two loaders take turns: the idle one makes the
// next label, then a state change slides both. Requests during a slide are ignored (same label),
// reverse the slide (back to the outgoing label from the opposite side) or wait as the single
// pending request, which runs on the event-loop turn after the slide ends.
Item {
    id: itemRoot

    property int labelAnimationDuration: 300
    property int labelAnimationEasingType: Easing.OutCubic
    // A request made before the first label is on show slides in instead of appearing in place.
    property bool animateInitialState: false
    property alias directions: directions

    property Loader _activeLoader: labelAnimatorState.state === "showA" ? componentA : componentB
    property Item _activeLabel: _activeLoader.status === Loader.Ready ? _activeLoader.item : null

    implicitWidth: _activeLabel ? _activeLabel.implicitWidth : 0
    implicitHeight: _activeLabel ? _activeLabel.implicitHeight : 0

    readonly property bool __transitionRunning: showATransition.running || showBTransition.running
    property var __pendingComponent: undefined
    property var __pendingComponentProperties: undefined
    property int __pendingComponentDirection: directions.down
    property alias __state: labelAnimatorState.state
    // Indexed by direction: where the outgoing label ends and where the incoming one starts.
    property var __endPositions: [Qt.point(0, height), Qt.point(0, -height),
                                  Qt.point(width, 0), Qt.point(-width, 0)]
    property var __startPositions: [Qt.point(0, -height), Qt.point(0, height),
                                    Qt.point(-width, 0), Qt.point(width, 0)]

    // `label` is a Component or a URL; `properties` a plain object set on the new item;
    // `direction` one of `directions` (down when omitted).
    function showLabel(label, properties, direction) {
        if (direction === undefined)
            direction = directions.down
        if (__isShowingLabel(label, properties))
            return
        if (__transitionRunning) {
            if (__pendingComponent === undefined
                    && __canReverseTransition(label, properties, direction)) {
                __state = (__state === "showA") ? "showB" : "showA"
            } else {
                __pendingComponent = label
                __pendingComponentProperties = properties
                __pendingComponentDirection = direction
            }
            return
        }
        __animateComponent(label, properties, direction)
    }

    function __animateComponent(component, properties, direction) {
        if (animateInitialState && __state === "")
            __state = "showB"
        var loader = (__state === "showA") ? componentB : componentA
        loader.direction = direction
        loader.load(component, properties)
    }

    function __animatePendingComponent() {
        if (__pendingComponent === undefined)
            return
        var component = __pendingComponent
        var properties = __pendingComponentProperties
        var direction = __pendingComponentDirection
        __pendingComponent = undefined
        __pendingComponentProperties = undefined
        __pendingComponentDirection = directions.down
        __animateComponent(component, properties, direction)
    }

    function __loaderMatches(loader, component, properties) {
        // URLs are compared as text: `source` reads as a url object, never strictly equal to
        // a string. A loader made from a URL also reports the component it built from that
        // URL as its sourceComponent, so that test applies only to loaders made from a
        // Component; otherwise a label given by URL would never count as on show.
        var loadedFromUrl = String(loader.source) !== String(Qt.resolvedUrl(""))
        if (loadedFromUrl && String(Qt.resolvedUrl(component)) !== String(loader.source))
            return false
        if (!loadedFromUrl && loader.sourceComponent !== undefined && loader.sourceComponent !== component)
            return false
        for (var key in properties) {
            var stored = loader.__componentProperties
            if (!stored || stored[key] === undefined || stored[key] !== properties[key])
                return false
        }
        return true
    }

    function __isShowingLabel(component, properties) {
        if (__state === "")
            return false
        return __loaderMatches(__state === "showA" ? componentA : componentB, component, properties)
    }

    function __canReverseTransition(component, properties, direction) {
        if (__state === "")
            return false
        var incoming = (__state === "showA") ? componentA : componentB
        var outgoing = (__state === "showA") ? componentB : componentA
        return __loaderMatches(outgoing, component, properties)
                && incoming.direction === __getOppositeDirection(direction)
    }

    function __getEndPos(direction) {
        return __endPositions[direction]
    }

    function __getStartPos(direction) {
        return __startPositions[direction]
    }

    function __getOppositeDirection(direction) {
        if (direction === directions.down)
            return directions.up
        if (direction === directions.up)
            return directions.down
        if (direction === directions.left)
            return directions.right
        if (direction === directions.right)
            return directions.left
        return undefined
    }

    on__TransitionRunningChanged: pendingAnimationTimer.restart()

    QtObject {
        id: directions
        readonly property int down: 0
        readonly property int up: 1
        readonly property int right: 2
        readonly property int left: 3
    }

    Timer {
        id: pendingAnimationTimer
        running: false
        interval: 0
        repeat: false
        onTriggered: itemRoot.__animatePendingComponent()
    }

    ComponentLoader {
        id: componentA
        property int direction: directions.down
        width: parent.width
        height: parent.height
        onComponentLoaded: {
            var start = itemRoot.__getStartPos(direction)
            x = start.x
            y = start.y
            itemRoot.__state = "showA"
        }
    }

    ComponentLoader {
        id: componentB
        property int direction: directions.down
        width: parent.width
        height: parent.height
        visible: false
        onComponentLoaded: {
            var start = itemRoot.__getStartPos(direction)
            x = start.x
            y = start.y
            itemRoot.__state = "showB"
        }
    }

    StateGroup {
        id: labelAnimatorState
        state: ""
        Component.onCompleted: state = "showA"

        states: [
            State {
                name: "showA"
                PropertyChanges { target: componentA; visible: true; x: 0; y: 0 }
                PropertyChanges {
                    target: componentB
                    visible: false
                    x: itemRoot.__getEndPos(componentA.direction).x
                    y: itemRoot.__getEndPos(componentA.direction).y
                }
            },
            State {
                name: "showB"
                PropertyChanges {
                    target: componentA
                    visible: false
                    x: itemRoot.__getEndPos(componentB.direction).x
                    y: itemRoot.__getEndPos(componentB.direction).y
                }
                PropertyChanges { target: componentB; visible: true; x: 0; y: 0 }
            }
        ]

        transitions: [
            Transition {
                id: showBTransition
                from: "showA"
                to: "showB"
                SequentialAnimation {
                    PropertyAction { target: itemRoot; property: "clip"; value: true }
                    PropertyAction { target: componentB; property: "visible" }
                    ParallelAnimation {
                        NumberAnimation {
                            targets: [componentA, componentB]
                            properties: "x,y"
                            duration: itemRoot.labelAnimationDuration
                            easing.type: itemRoot.labelAnimationEasingType
                        }
                    }
                    PropertyAction { target: componentA; property: "visible" }
                    PropertyAction { target: itemRoot; property: "clip"; value: false }
                }
            },
            Transition {
                id: showATransition
                from: "showB"
                to: "showA"
                SequentialAnimation {
                    PropertyAction { target: itemRoot; property: "clip"; value: true }
                    PropertyAction { target: componentA; property: "visible" }
                    ParallelAnimation {
                        NumberAnimation {
                            targets: [componentB, componentA]
                            properties: "x,y"
                            duration: itemRoot.labelAnimationDuration
                            easing.type: itemRoot.labelAnimationEasingType
                        }
                    }
                    PropertyAction { target: componentB; property: "visible" }
                    PropertyAction { target: itemRoot; property: "clip"; value: false }
                }
            }
        ]
    }
}
