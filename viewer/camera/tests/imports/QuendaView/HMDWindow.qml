import QtQuick 2.4
import QtQuick.Window 2.2
import "../../fixtures"

// Test stand-in for the window on the headset's display. It never shows itself: moving it to
// the headset and hiding it only go to the call log.
Window {
    visible: false
    width: 640
    height: 480

    function moveToHmd() { CallLog.add("moveToHmd", arguments) }
    function hide() {
        CallLog.add("hide", arguments)
        visible = false
    }
}
