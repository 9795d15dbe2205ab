import QtQuick 2.5
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/QuendaStyles"
import QtQml 2.15

// A 2 px bar in a 12 px strip beside a flickable, 21 to 33 px right of the view's right edge.
// Every movement of the content shows it at once; 2000 ms after the last movement it fades out
// over 500 ms. Under the mouse it widens to 8 px and can be dragged.
Item {
    id: rootItem

    property Flickable flickable
    readonly property int minimumScrollbarHeight: 30
    // Drag formula: true moves the content by the bar's free travel (the bar follows the
    // pointer); false by the view height.
    property bool countScrollbarToHeight: true
    property bool scrollbarNeeded: flickable ? flickable.contentHeight > flickable.height : false

    function showScrollbar() {
        state = "show"
        scrollbarTimer.restart()
    }

    function hideScrollbar() {
        state = "hideInstantly"
        scrollbarTimer.stop()
    }

    width: 12
    height: flickable ? flickable.height : 0
    opacity: 0
    visible: opacity > 0
    // Pulled past an end, the bar would leave the strip; clip it there.
    clip: flickable ? (flickable.contentY < 0
                       || flickable.contentY > flickable.contentHeight - flickable.height) : false
    anchors.top: flickable ? flickable.top : undefined
    anchors.right: flickable ? flickable.right : undefined
    anchors.rightMargin: flickable ? -33 : 0

    onScrollbarNeededChanged: {
        if (scrollbarNeeded)
            showScrollbar()
        else
            hideScrollbar()
    }

    Rectangle {
        id: scrollbar
        readonly property real scrollbarHeight: rootItem.flickable
            ? Math.max(rootItem.flickable.visibleArea.heightRatio * rootItem.flickable.height,
                       rootItem.minimumScrollbarHeight)
            : rootItem.minimumScrollbarHeight
        readonly property bool scrollbarHeightIsMinimum: height === rootItem.minimumScrollbarHeight
        property real yPos: 0
        property int extendedWidth: 8

        // At the minimum length the bar no longer matches the visible area; place it by the
        // scroll fraction instead, 0 at the top and 1 at the bottom.
        Binding on yPos {
            restoreMode: Binding.RestoreBindingOrValue
            when: scrollbar.scrollbarHeightIsMinimum && rootItem.flickable !== null
            value: rootItem.flickable ? rootItem.flickable.contentY
                                        / (rootItem.flickable.contentHeight - rootItem.flickable.height) : 0
        }

        y: scrollbarHeightIsMinimum
           ? yPos * ((rootItem.flickable ? rootItem.flickable.height : 0) - scrollbarHeight)
           : (rootItem.flickable ? rootItem.flickable.visibleArea.yPosition * rootItem.flickable.height : 0)
        height: scrollbarHeight
        anchors.horizontalCenter: parent.horizontalCenter
        width: 2
        color: Style.color.dialogActive

        states: [
            // The base state (empty name) is the plain 2 px bar with square ends.
            State {
                name: "extended"
                PropertyChanges { target: scrollbar; width: scrollbar.extendedWidth; radius: 3 }
            }
        ]
        transitions: Transition {
            from: "extended"
            to: ""
            reversible: true
            SequentialAnimation {
                NumberAnimation { target: scrollbar; property: "width"; duration: 100; easing.type: Easing.InOutSine }
                NumberAnimation { target: scrollbar; property: "radius"; duration: 100; easing.type: Easing.InOutSine }
            }
        }
    }

    MouseArea {
        id: dragMouseArea
        property real oldMouseY: 0
        property real oldContentY: 0
        // Set by a press on the bar itself. A press elsewhere on the strip is taken too, but
        // must not move the content from the start values of an earlier drag.
        property bool draggingBar: false

        // Presses count only on the bar itself (2 or 8 px wide), not on the whole strip.
        function hitsScrollbar(x, y) {
            var p = mapToItem(scrollbar, x, y)
            return scrollbar.contains(Qt.point(p.x, p.y))
        }

        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        hoverEnabled: true

        onEntered: {
            scrollbar.state = "extended"
            scrollbarTimer.stop()
        }
        onExited: {
            if (pressed)
                return
            scrollbar.state = ""
            scrollbarTimer.start()
        }
        onPressed: {
            draggingBar = hitsScrollbar(mouse.x, mouse.y)
            if (!draggingBar)
                return
            rootItem.flickable.interactive = false
            oldMouseY = mouse.y
            oldContentY = rootItem.flickable.contentY
            scrollbar.state = "extended"
            scrollbarTimer.stop()
        }
        onMouseYChanged: {
            if (!pressed || !draggingBar)
                return
            var dy = mouseY - oldMouseY
            var contentHeight = rootItem.flickable.contentHeight
            var viewHeight = rootItem.flickable.height
            var newY
            if (rootItem.countScrollbarToHeight)
                newY = oldContentY + dy / (viewHeight - scrollbar.height) * contentHeight
            else
                newY = oldContentY + dy / viewHeight * contentHeight
            rootItem.flickable.contentY = Math.max(0, Math.min(newY, contentHeight - viewHeight))
        }
        onReleased: {
            draggingBar = false
            rootItem.showScrollbar()
            rootItem.flickable.returnToBounds()
            rootItem.flickable.interactive = true
            scrollbar.state = ""
        }
    }

    Connections {
        target: rootItem.flickable
        ignoreUnknownSignals: true
        function onContentYChanged() {
            if (rootItem.enabled)
                rootItem.showScrollbar()
        }
    }

    Timer {
        id: scrollbarTimer
        // How long the bar stays after the last movement before it fades.
        interval: 2000
        repeat: false
        onTriggered: {
            if (!dragMouseArea.pressed)
                rootItem.state = ""
        }
    }

    states: [
        State {
            name: "show"
            PropertyChanges { target: rootItem; opacity: 1 }
            PropertyChanges { target: scrollbar; width: 2 }
        },
        State {
            name: "hideInstantly"
            PropertyChanges { target: rootItem; opacity: 0 }
            PropertyChanges { target: scrollbar; width: 2 }
        }
    ]
    transitions: Transition {
        from: "show"
        to: ""
        NumberAnimation { target: rootItem; property: "opacity"; duration: 500; easing.type: Easing.InOutSine }
    }
}
