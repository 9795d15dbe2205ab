.pragma library

// Timing of animations read by polling. The machine running the tests may be loaded, so frames
// come late: upper bounds on when something happens are generous.
//
// Lower bounds are firm only on the animation clock. Qt Quick moves animations (and QML Timers)
// on a clock of its own, which counts one display refresh for every frame however soon the frame
// comes, so for a while it can run ahead of the wall clock: a 150 ms fade was over 126 ms after
// the click by Date.now(). clock() starts a clock on that clock; started just before the action
// it times, it never reads less than the action's own animations have run, and its `ms` can be
// given where a Date.now() value is taken below.

var lastClock = null

// A running clock on the animation clock: its `ms` are the milliseconds since this call, for up
// to 60 s. Stops the clock started before it, so that at most one keeps the animations running.
function clock(parent) {
    if (lastClock) {
        try {
            lastClock.stop()
            lastClock.destroy()
        } catch (e) {
            // Gone with the test case that made it.
        }
    }
    lastClock = Qt.createQmlObject(
        'import QtQuick 2.5; NumberAnimation { id: self; property real ms: 0; target: self;'
        + ' property: "ms"; from: 0; to: 60000; duration: 60000 }', parent)
    lastClock.start()
    return lastClock
}

// Milliseconds since `since`: a clock(), or a Date.now() value.
function elapsed(since) {
    return typeof since === "number" ? Date.now() - since : since.ms
}

// Polls `condition` every few milliseconds (through the test case's wait()) until it holds or
// `timeout` ms of wall time have passed; returns the milliseconds from `since` (a clock() or a
// Date.now() value) to the first time it held, or -1.
function msUntil(testCase, condition, since, timeout) {
    var deadline = Date.now() + timeout
    while (Date.now() < deadline) {
        if (condition())
            return elapsed(since)
        testCase.wait(5)
    }
    return condition() ? elapsed(since) : -1
}

// Watches `signal` and keeps the milliseconds from `since` (a clock() or a Date.now() value) to
// the first emission after which `condition` holds, in `ms` (-1 until then): for states that
// last only a moment, which polling can miss on a loaded machine. `whenFirst` (optional) is
// called at that moment, for reading other properties as they were.
function recordFirst(signal, condition, since, whenFirst) {
    var record = { ms: -1 }
    signal.connect(function() {
        if (record.ms < 0 && condition()) {
            record.ms = elapsed(since)
            if (whenFirst)
                whenFirst(record)
        }
    })
    return record
}
