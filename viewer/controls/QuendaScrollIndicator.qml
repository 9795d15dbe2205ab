import QtQuick 2.4

// A thin vertical scroll position indicator for a Flickable: a 1 px strip along its right edge
// with a bar whose length is the visible fraction of the content and whose position is the
// scroll position. The bar fades in while the content moves and out 800 ms after the last
// movement; with `alwaysVisible` it stays shown for as long as that is set.
Item {
    id: root

    // The flickable shown; the indicator's parent or sibling, whose edges it anchors to.
    property Flickable flickableParent
    property color color: "#ffffff"
    property bool alwaysVisible: false
    property int minimumHeight: 22

    // Set by a movement, cleared 800 ms after the last one.
    property bool __movedRecently: false

    width: 1
    anchors.right: flickableParent ? flickableParent.right : undefined
    anchors.top: flickableParent ? flickableParent.top : undefined
    anchors.bottom: flickableParent ? flickableParent.bottom : undefined
    opacity: 0.7
    visible: flickableParent ? flickableParent.visible : false

    Timer {
        id: hideTimer
        interval: 800
        repeat: false
        running: false
        onTriggered: root.__movedRecently = false
    }

    Rectangle {
        id: scrollBar

        readonly property real __heightRatio: root.flickableParent
                                              ? root.flickableParent.visibleArea.heightRatio : NaN

        anchors.left: parent.left
        anchors.right: parent.right
        height: root.flickableParent
                ? Math.max(root.minimumHeight, root.flickableParent.height * __heightRatio)
                : root.minimumHeight
        color: root.color
        // Content that fits hides the bar.
        visible: __heightRatio < 1
        opacity: (root.alwaysVisible || root.__movedRecently) ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        // Every change of position shows the bar for 800 ms (longer while `alwaysVisible`).
        onYChanged: {
            root.__movedRecently = true
            hideTimer.restart()
        }
    }

    // Top at the track's top at the content's start, bottom at the track's bottom at its end;
    // not clamped, so an overshoot moves the bar past the ends by the same proportion.
    Binding {
        target: scrollBar
        property: "y"
        value: isNaN(scrollBar.__heightRatio)
               ? 0
               : root.flickableParent.contentY
                 / (root.flickableParent.contentHeight - root.flickableParent.height)
                 * (root.flickableParent.height - scrollBar.height)
    }
}
