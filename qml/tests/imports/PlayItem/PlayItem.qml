import QtQuick 2.4

// Test stand-in of the native video item: its properties, signal and invokables, with the
// playback state under the test's control. Every invokable call is recorded in `calls` as
// {name, arg}; every non-empty source set is recorded in `loads` (a reload of the same file
// shows up twice).
Item {
    property string source: ""
    property real yaw: 0
    property real pitch: 0
    property bool deviceFound: false
    property bool isPlaying: false
    property bool isPaused: false
    property bool isBuffering: false
    property bool ended: false
    property bool resumesAfterSeek: false
    property bool loaded: false
    property real fps: 30
    property real elapsed: 0
    property real duration: 0
    property bool mute: false
    property bool loop: false
    property string errorText: ""
    property var calls: []
    property var loads: []

    signal statusMessage(string message)

    function _record(name, arg) {
        var list = calls.slice()
        list.push({ name: name, arg: arg })
        calls = list
    }

    function pause() {
        _record("pause")
        resumesAfterSeek = false
        isPlaying = false
        isPaused = true
    }
    function resume() {
        _record("resume")
        ended = false
        if (elapsed >= duration)
            elapsed = 0
        isPaused = false
        isPlaying = true
    }
    function seekTo(millis) {
        _record("seekTo", millis)
        ended = false
        var target = Math.min(millis, duration)
        if (target !== elapsed)
            elapsed = target
    }
    // Moves by frames of 1000 / fps ms, within the clip.
    function stepFrames(frames) {
        _record("stepFrames", frames)
        ended = false
        elapsed = Math.max(0, Math.min(duration, Math.floor(elapsed + frames * 1000 / fps)))
    }
    function enableHmd() { _record("enableHmd") }
    function disableHmd() { _record("disableHmd") }
    function centerHmd() { _record("centerHmd") }

    onSourceChanged: {
        if (source === "")
            return
        var list = loads.slice()
        list.push(source)
        loads = list
    }
}
