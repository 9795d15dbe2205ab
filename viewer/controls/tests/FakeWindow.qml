import QtQuick 2.5
import QtQuick.Window 2.2

// Stands in for a top-level window where a test must see which window calls a menu or a shortcut
// makes: each call is logged and moves `visibility` as the window would.
QtObject {
    property string name: "window"
    property bool active: false
    property bool visible: true
    property int visibility: Window.Windowed
    property var calls: []

    function _log(call) {
        calls = calls.concat([call])
    }
    function close() { _log("close"); visible = false; visibility = Window.Hidden }
    function showMinimized() { _log("showMinimized"); visibility = Window.Minimized }
    function showNormal() { _log("showNormal"); visibility = Window.Windowed }
    function showFullScreen() { _log("showFullScreen"); visibility = Window.FullScreen }
    function raise() { _log("raise") }
}
