import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "ring_reference.js" as Ring
import VekTesting 1.0

// The battery gauge: its two displays and the error display, the switch between them on a
// click, and its arc with the level ticks against the arc's rule.
TestCase {
    id: testCase
    name: "QuendaBatteryBar"
    width: 260
    height: 130
    visible: true
    when: windowShown

    Rectangle {
        id: backdrop
        width: 260
        height: 130
        color: "black"

        RingTexture {
            id: texture
            x: 130
            source: "qrc:/images/circle-bar-background.png"
            rotations: [0, -0.15 * 360, -0.05 * 360]
        }
    }

    Component {
        id: barComponent
        QuendaBatteryBar { valueTransitionEnabled: false }
    }

    function make(props) {
        var bar = createTemporaryObject(barComponent, backdrop, props || {})
        verify(bar)
        return bar
    }

    function settledColour(bar, colour) {
        tryVerify(function() { return Qt.colorEqual(bar.valueTextItem.color, colour) }, 3000,
                  "text colour " + bar.valueTextItem.color + ", expected " + colour)
    }

    function test_displays_data() {
        return [
            { tag: "0.5 in minutes: the fraction dropped", value: 0.5, timeMode: true,
              valueText: "42", text: "MINS LEFT", title: "BATTERY", colour: "activeMedium" },
            { tag: "0.5 in percent", value: 0.5, timeMode: false, valueText: "50",
              text: "% LEFT", title: "BATTERY", colour: "activeMedium" },
            { tag: "0.42 in minutes, green", value: 0.42, timeMode: true, valueText: "35",
              text: "MINS LEFT", title: "BATTERY", colour: "activeMedium" },
            { tag: "0.42 in percent", value: 0.42, timeMode: false, valueText: "42",
              text: "% LEFT", title: "BATTERY", colour: "activeMedium" },
            { tag: "0.15 is yellow", value: 0.15, timeMode: false, valueText: "15",
              text: "% LEFT", title: "BATTERY", colour: "warning" },
            { tag: "0.05 is red", value: 0.05, timeMode: true, valueText: "4",
              text: "MINS LEFT", title: "BATTERY", colour: "attention" },
            { tag: "no battery over minutes", value: 0.8, timeMode: true, showError: true,
              valueText: "-", text: "", title: "NO BATTERY", colour: "attention" },
            { tag: "no battery over percent", value: 1, timeMode: false, showError: true,
              valueText: "-", text: "", title: "NO BATTERY", colour: "attention" },
        ]
    }

    function test_displays(data) {
        var bar = make({ value: data.value, timeMode: data.timeMode, showError: !!data.showError })
        compare(bar.valueText, data.valueText)
        compare(bar.text, data.text)
        compare(bar.title, data.title)
        compare(bar.valueTextItem.text, data.valueText)
        settledColour(bar, Style.color[data.colour])
        compare(bar.initialMode, data.timeMode)
        compare(bar.modeToggleEnabled, !data.showError)
    }

    function test_noBatteryIgnoresClicks() {
        var bar = make({ value: 0.5, showError: true })
        var clicks = 0
        bar.clicked.connect(function() { ++clicks })
        mouseClick(bar, 60, 60)
        wait(600)
        compare(clicks, 0)
        compare(bar.timeMode, true)
        compare(bar.valueTextItem.opacity, 1)
        compare(bar.valueText, "-")
    }

    // The dots move at once, the texts fade out, the display changes after 300 ms while they
    // are invisible, and they return to their own opacities.
    function test_clickSwitchesTheDisplay() {
        var bar = make({ value: 0.5 })
        var start = Timing.clock(testCase)
        var switched = Timing.recordFirst(bar.timeModeChanged, function() { return true }, start,
                                          function(record) {
            record.opacities = [bar.valueTextItem.opacity, bar.textTextItem.opacity]
            record.texts = [bar.valueText, bar.text]
        })
        mouseClick(bar, 60, 60)
        compare(bar.initialMode, false, "the dots switch first")
        compare(bar.timeMode, true)
        tryCompare(bar, "timeMode", false, 3000)
        verify(switched.ms >= 280, "the display changed after " + switched.ms + " ms")
        compare(switched.opacities, [0, 0], "both texts hidden while the display changes")
        compare(switched.texts, ["50", "% LEFT"])
        tryCompare(bar.valueTextItem, "opacity", 1, 2000)
        tryCompare(bar.textTextItem, "opacity", 0.3, 2000)
        verify(start.ms >= 480)
        compare(bar.initialMode, false)

        mouseClick(bar, 60, 60)
        tryCompare(bar, "timeMode", true, 3000)
        compare(bar.valueText, "42")
        tryCompare(bar.textTextItem, "opacity", 0.3, 2000)
    }

    // A second click before the display changed starts the switch again from the mode then in
    // force: the display changes once, 300 ms after the second click.
    function test_clickDuringASwitchRestartsIt() {
        var bar = make({ value: 0.5 })
        mouseClick(bar, 60, 60)
        tryVerify(function() { return bar.valueTextItem.opacity < 0.7 }, 2000)
        verify(bar.timeMode)
        var start = Timing.clock(testCase)
        var switched = Timing.recordFirst(bar.timeModeChanged, function() { return true }, start)
        mouseClick(bar, 60, 60)
        tryCompare(bar, "timeMode", false, 3000)
        verify(switched.ms >= 280, "the display changed " + switched.ms + " ms after the second click")
        tryCompare(bar.valueTextItem, "opacity", 1, 2000)
        wait(200)
        compare(bar.timeMode, false)
        compare(bar.initialMode, false)
        compare(bar.textTextItem.opacity, 0.3)
    }

    function test_arcWithLevelTicks_data() {
        return [
            { tag: "0.5 green", value: 0.5, colour: "activeMedium", keep: "battery-bar-0.5.png" },
            { tag: "0.1 yellow", value: 0.1, colour: "warning", keep: "battery-bar-0.1.png" },
            { tag: "0.03 red", value: 0.03, colour: "attention", keep: "battery-bar-0.03.png" },
        ]
    }

    function test_arcWithLevelTicks(data) {
        var bar = make({ value: data.value })
        var colour = Style.color[data.colour]
        settledColour(bar, colour)
        waitForRendering(backdrop)
        grabImage(bar).save(data.keep)
        // Only the title stays, well inside the ring.
        bar.valueTextItem.visible = false
        bar.textTextItem.visible = false
        waitForRendering(backdrop)
        var gauge = grabImage(bar)
        var maskAt = function(s, t) {
            return Ring.counterClockwiseArc(s, t, Math.PI / 2 + data.value * 2 * Math.PI)
        }
        var result = Ring.checkRing(gauge, grabImage(texture), 120, 44, maskAt, colour, 2)
        compare(result.fault, "")
        verify(result.lit > 0)
        // The level ticks on the track, 0.15 and 0.05 of a turn counter-clockwise.
        ;[0.15, 0.05].forEach(function(level) {
            var p = Ring.ringPixel(120, 50, 360 - level * 360)
            verify(gauge.red(p[0], p[1]) > 20, "a tick at " + level)
        })
    }
}
