import QtQuick 2.4

// Test stand-in for the camera host's spatial-audio player: it only holds what it is given.
Item {
    property var quendaProvider
    property real viewYaw: 0
    property real viewPitch: 0
    property real viewRoll: 0
}
