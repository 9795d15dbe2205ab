import QtQuick 2.4
import "../../fixtures"

// Test stand-in for a head-mounted display device that has no laptop-lid signals.
QtObject {
    property bool deviceFound: true
    property bool hswShouldBeDisplayed: false
    property real yaw: 0
    property real pitch: 0
    property real roll: 0
    // What isInMirroredMode() answers.
    property bool mirrored: false

    signal hmdDisconnected()

    function recenterPose() { CallLog.add("recenterPose", arguments) }
    function dismissHSWDisplay() { CallLog.add("dismissHSWDisplay", arguments) }
    function isInMirroredMode() {
        CallLog.add("isInMirroredMode", arguments)
        return mirrored
    }
}
