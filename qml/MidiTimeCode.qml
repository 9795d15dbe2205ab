import QtQuick 2.4

// Lets an external time-code source drive the player screen: each signal of `midiController`
// becomes one call on the video item. Connected only while mainWindow.enableMidiMTC is on and
// the name exists. Time codes count kFramesPerSecond frames per
// second whatever the clip's own rate; positions are milliseconds.
//
// Names read from the creating scope: mainWindow, midiController, playItem.
Connections {
    readonly property int kFramesPerSecond: 30
    // How far forward() jumps.
    readonly property int kForwardMs: 10000

    // The video item takes an unsigned position, so a nudge back past the start would wrap
    // to a huge one and land at the end; such targets are held at the start.
    function _seek(millis) {
        playItem.seekTo(Math.max(0, millis))
    }

    // A program without a time-code source (the viewer has none yet) leaves the name undefined.
    target: mainWindow.enableMidiMTC && typeof midiController !== "undefined" ? midiController : null
    ignoreUnknownSignals: true

    function onPause() {
        playItem.pause()
    }
    function onPlay() {
        playItem.resume()
    }
    // Keeps the position; only the control bar's stop returns to the start.
    function onStop() {
        playItem.pause()
    }
    function onForward() {
        _seek(playItem.elapsed + kForwardMs)
    }
    function onLocate(hr, mn, sc, fr) {
        _seek(1000 * (hr * 3600 + mn * 60 + sc + fr / kFramesPerSecond))
    }
    function onNudge(sc) {
        _seek(playItem.elapsed + 1000 * sc)
    }
    // Keeps the position within the minute and drops whole hours.
    function onSetMinute(mn) {
        var e = playItem.elapsed
        _seek((e % 60000) + mn * 60000)
    }
    // Keeps the whole minutes (hours counted as minutes) and the milliseconds.
    function onSetSecond(sc) {
        var e = playItem.elapsed
        _seek((e % 1000) + 1000 * (Math.floor(e / 60000) * 60 + sc))
    }
    // Keeps the whole seconds and drops the milliseconds.
    function onSetFrame(fr) {
        var e = playItem.elapsed
        _seek(1000 * (Math.floor(e / 1000) + fr / kFramesPerSecond))
    }
}
