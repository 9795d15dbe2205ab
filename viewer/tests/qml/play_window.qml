// A window with the video item filling it and drag-to-look: 0.15 degrees per pixel.
import QtQuick 2.5
import QtQuick.Window 2.2
import PlayItem 1.0

Window {
    id: root
    width: 400
    height: 200
    visible: true
    property alias player: player
    property var messages: []

    PlayItem {
        id: player
        objectName: "player"
        anchors.fill: parent
        onStatusMessage: root.messages.push(message)
    }

    MouseArea {
        anchors.fill: parent
        property real lastX: 0
        property real lastY: 0
        onPressed: { lastX = mouse.x; lastY = mouse.y }
        onPositionChanged: {
            player.yaw += (mouse.x - lastX) * 0.15
            player.pitch += (mouse.y - lastY) * 0.15
            lastX = mouse.x
            lastY = mouse.y
        }
    }
}
