import QtQuick 2.4

// Test stand-in for the camera host's 360-degree view. While `preview` is set it fills itself
// with a colour that tells the view's direction: red = yaw / 360, green = pitch / 360 (both
// taken into 0..360) and blue 1 when the view is turned over (roll 180).
Item {
    id: root

    property var quendaProvider
    property real yaw: 0
    property real pitch: 0
    property real roll: 0
    property bool preview: true
    property var ovr: null
    property bool headTracking: false
    property bool invertTracker: false
    property var overlay: null
    property real overlayDisparity: 0
    property bool hmdMirroringEnabled: false

    function _turn(degrees) {
        return ((degrees % 360) + 360) % 360 / 360
    }

    Rectangle {
        anchors.fill: parent
        visible: root.preview
        color: Qt.rgba(root._turn(root.yaw), root._turn(root.pitch), root.roll === 180 ? 1 : 0, 1)
    }
}
