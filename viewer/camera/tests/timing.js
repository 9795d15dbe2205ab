.pragma library

// Timing of animations read by polling. The machine running the tests may be loaded, so frames
// come late but never early: lower bounds on when something happens are firm, upper bounds
// are generous.

// Polls `condition` every few milliseconds (through the test case's wait()) until it holds or
// `timeout` ms have passed; returns the milliseconds from `since` (a Date.now() value) to the
// first time it held, or -1.
function msUntil(testCase, condition, since, timeout) {
    var deadline = Date.now() + timeout
    while (Date.now() < deadline) {
        if (condition())
            return Date.now() - since
        testCase.wait(5)
    }
    return condition() ? Date.now() - since : -1
}

// Watches `signal` and keeps the milliseconds from `since` to the first emission after which
// `condition` holds, in `ms` (-1 until then): for states that last only a moment, which polling
// can miss on a loaded machine. `whenFirst` (optional) is called at that moment, for reading
// other properties as they were.
function recordFirst(signal, condition, since, whenFirst) {
    var record = { ms: -1 }
    signal.connect(function() {
        if (record.ms < 0 && condition()) {
            record.ms = Date.now() - since
            if (whenFirst)
                whenFirst(record)
        }
    })
    return record
}
