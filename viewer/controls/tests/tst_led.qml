import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "Led"
    width: 100
    height: 100
    visible: true
    when: windowShown

    Component {
        id: ledComponent
        QuendaLed {}
    }

    // Times (ms since `start`, a Timing.clock(): the blink runs on the animation clock) at which
    // the lit image switched on and off.
    QtObject {
        id: recorder
        property var led: null
        property var events: []
        property var start: null
        property Connections watch: Connections {
            target: recorder.led ? recorder.led.children[1] : null
            function onOpacityChanged() {
                var lit = recorder.led.children[1].opacity
                recorder.events.push({ t: Timing.elapsed(recorder.start), lit: lit })
            }
        }
    }

    function makeLed(props) {
        var led = createTemporaryObject(ledComponent, testCase, props || {})
        verify(led)
        return led
    }

    function dark(led) { return led.children[0] }
    function lit(led) { return led.children[1] }

    function test_defaultsShowOnlyTheDarkDot() {
        var led = makeLed()
        compare(led.width, 6)
        compare(led.height, 6)
        compare(dark(led).opacity, 1)
        verify(dark(led).visible)
        compare(lit(led).opacity, 0)
        verify(!lit(led).visible)
        compare(String(dark(led).source), "qrc:/images/button-dot-off.png")
    }

    function test_litImageByMode_data() {
        return [
            { tag: "active", mode: 1, overlay: false, source: "qrc:/images/button-dot-active.png" },
            { tag: "attention", mode: 2, overlay: false, source: "qrc:/images/button-dot-attention.png" },
            { tag: "remote", mode: 3, overlay: false, source: "qrc:/images/button-dot-remote.png" },
            { tag: "overlay wins over mode", mode: 2, overlay: true, source: "qrc:/images/button-overlay-dot.png" },
            { tag: "overlay with unknown mode", mode: 7, overlay: true, source: "qrc:/images/button-overlay-dot.png" },
        ]
    }

    function test_litImageByMode(data) {
        var led = makeLed({ ledOn: true, mode: data.mode, isOverlay: data.overlay })
        compare(String(lit(led).source), data.source)
        compare(lit(led).opacity, 1)
        compare(dark(led).opacity, 0)
        verify(!dark(led).visible)
    }

    function test_unknownModeDrawsNothing_data() {
        return [{ tag: "0", mode: 0 }, { tag: "4", mode: 4 }]
    }

    function test_unknownModeDrawsNothing(data) {
        var led = makeLed({ ledOn: true, mode: data.mode })
        compare(String(lit(led).source), "")
        compare(lit(led).opacity, 1)
        compare(dark(led).opacity, 0)
    }

    function test_unknownBlinkStyleKeepsLastOpacity() {
        var led = makeLed({ ledOn: true, blinkStyle: 5 })
        // No loop runs for an unknown style; the dot shows animatedOpacity, initially 0.
        compare(lit(led).opacity, 0)
        compare(dark(led).opacity, 1)
    }

    function measure(style, durationMs) {
        var led = makeLed({ blinkStyle: style })
        recorder.events = []
        recorder.led = led
        recorder.start = Timing.clock(testCase)
        led.ledOn = true
        wait(durationMs)
        // Stop recording first: switching off cuts the running phase short.
        recorder.led = null
        led.ledOn = false
        return recorder.events
    }

    // Phase lengths between switches, in ms, from the first switch to dark on.
    function phases(events) {
        var out = []
        for (var i = 1; i < events.length; ++i)
            out.push({ lit: events[i - 1].lit, ms: events[i].t - events[i - 1].t })
        return out
    }

    function test_blinkPeriods_data() {
        return [
            { tag: "normal", style: 0, dark: 500, lit: 700, run: 2600 },
            { tag: "fast", style: 1, dark: 150, lit: 150, run: 700 },
            { tag: "signal", style: 2, dark: 1700, lit: 150, run: 2000 },
        ]
    }

    function test_blinkPeriods(data) {
        var events = measure(data.style, data.run)
        // The cycle starts dark: switching on leaves the dot dark, so the first switch is to lit.
        verify(events.length >= 1, JSON.stringify(events))
        compare(events[0].lit, 1)
        var p = phases([{ t: 0, lit: 0 }].concat(events))
        // Phases are read on the animation clock, the one the blink runs on: on a busy CI machine
        // they may run late, never early.
        var tolerance = 120
        for (var i = 0; i < p.length; ++i) {
            var expected = p[i].lit === 0 ? data.dark : data.lit
            verify(p[i].ms >= expected - 20 && p[i].ms <= expected + tolerance,
                   "phase " + i + " lit=" + p[i].lit + " took " + p[i].ms + " ms, expected " + expected)
        }
        verify(p.length >= 2 || data.tag === "signal", "at least one full cycle: " + JSON.stringify(events))
    }

    function test_switchingOffIsImmediateAndRestartsDark() {
        var led = makeLed({ blinkStyle: 1 })
        led.ledOn = true
        tryCompare(lit(led), "opacity", 1, 1000)
        led.ledOn = false
        compare(lit(led).opacity, 0)
        compare(dark(led).opacity, 1)
        led.ledOn = true
        // A new start begins with the dark phase.
        compare(lit(led).opacity, 0)
        tryCompare(lit(led), "opacity", 1, 1000)
    }
}
