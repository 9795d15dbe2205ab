import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "ring_reference.js" as Ring
import VekTesting 1.0

// The value gauge: its arc read back from grabs and held against the arc's rule, its colour
// states, its mouse handling and its smoothing.
TestCase {
    id: testCase
    name: "QuendaCircleBar"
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
        }
    }

    Component {
        id: barComponent
        QuendaCircleBar { valueTransitionEnabled: false }
    }

    function make(props) {
        var bar = createTemporaryObject(barComponent, backdrop, props || {})
        verify(bar)
        return bar
    }

    function findChildWith(item, property) {
        for (var i = 0; i < item.children.length; ++i) {
            if (item.children[i][property] !== undefined)
                return item.children[i]
        }
        return null
    }

    function ring(bar) { return findChildWith(bar, "sliderValue") }

    function settledColour(bar, colour) {
        tryVerify(function() { return Qt.colorEqual(bar.valueTextItem.color, colour) }, 3000,
                  "text colour " + bar.valueTextItem.color + ", expected " + colour)
    }

    function test_compilesUnderTheViewersFormat() {
        var bar = make({ value: 0.5 })
        waitForRendering(backdrop)
        tryCompare(ring(bar), "status", ShaderEffect.Compiled)
    }

    function test_arcAgainstTheRule_data() {
        return [
            { tag: "0.25: lit at 9 o'clock, dark at 3 o'clock", value: 0.25, colour: "activeMedium",
              lit: [275, 320], dark: [90, 260], keep: "circle-bar-0.25.png" },
            { tag: "0.75: lit at 3 o'clock, dark just right of 12", value: 0.75,
              colour: "activeMedium", lit: [90, 95, 355], dark: [5, 60], keep: "circle-bar-0.75.png" },
            { tag: "1: the whole ring", value: 1, colour: "activeMedium", lit: [3, 90, 180, 357],
              dark: [], keep: "circle-bar-1.png" },
            { tag: "above 1: a full ring", value: 1.5, colour: "activeMedium", lit: [3, 180],
              dark: [] },
            { tag: "below 0: an empty ring, red from the raw value", value: -0.2,
              levels: [0.15, 0.05], colour: "attention", lit: [], dark: [0, 180, 270] },
            { tag: "0.15 under levels 0.3, 0.1: ticks on the track, yellow", value: 0.15,
              levels: [0.3, 0.1], colour: "warning", lit: [340], dark: [90] },
        ]
    }

    function test_arcAgainstTheRule(data) {
        var levels = data.levels || [0, 0]
        var bar = make({ value: data.value, valueWarningLevel: levels[0],
                         valueCriticalLevel: levels[1] })
        var colour = Style.color[data.colour]
        settledColour(bar, colour)
        if (data.keep) {
            waitForRendering(backdrop)
            grabImage(bar).save(data.keep)
        }
        // Without the digits the whole square can be held against the rule.
        bar.valueText = ""
        texture.rotations = [0].concat(levels.filter(function(l) { return l > 0 })
                                       .map(function(l) { return -360 * l }))
        waitForRendering(backdrop)
        var gauge = grabImage(bar)
        var plain = grabImage(texture)
        var fraction = Math.max(0, Math.min(data.value, 1))
        var maskAt = function(s, t) {
            return fraction > 0 ? Ring.counterClockwiseArc(s, t, Math.PI / 2 + fraction * 2 * Math.PI)
                                : -1
        }
        var result = Ring.checkRing(gauge, plain, 120, 0, maskAt, colour, 2)
        compare(result.fault, "")
        verify(fraction === 0 ? result.lit === 0 : result.lit > 50, result.lit + " lit pixels")
        data.lit.forEach(function(degrees) {
            var p = Ring.ringPixel(120, 57, degrees)
            verify(Ring.carriesArc(gauge, p[0], p[1]), "lit at " + degrees + " degrees")
        })
        data.dark.forEach(function(degrees) {
            var p = Ring.ringPixel(120, 57, degrees)
            verify(!Ring.carriesArc(gauge, p[0], p[1]), "dark at " + degrees + " degrees")
        })
    }

    function test_colourStates_data() {
        return [
            { tag: "a new gauge is critical", props: {}, state: 2, colour: "attention" },
            { tag: "above the warning level", props: { value: 0.31, valueWarningLevel: 0.3,
              valueCriticalLevel: 0.1 }, state: 0, colour: "activeMedium" },
            { tag: "at the warning level: warning", props: { value: 0.3, valueWarningLevel: 0.3,
              valueCriticalLevel: 0.1 }, state: 1, colour: "warning" },
            { tag: "at the critical level: critical", props: { value: 0.1, valueWarningLevel: 0.3,
              valueCriticalLevel: 0.1 }, state: 2, colour: "attention" },
            { tag: "above 1 is ok", props: { value: 1.4, valueWarningLevel: 0.3 }, state: 0,
              colour: "activeMedium" },
            { tag: "override 1 stays yellow", props: { value: 0.9, valueWarningLevel: 0.3,
              overrideValueState: 1 }, state: 1, colour: "warning" },
        ]
    }

    function test_colourStates(data) {
        var bar = make(data.props)
        compare(bar.valueState, data.state)
        settledColour(bar, Style.color[data.colour])
        if (data.props.overrideValueState !== undefined) {
            bar.value = 0
            compare(bar.valueState, data.state, "the override holds whatever the value")
        }
    }

    // The colour follows a new value at once and fades in 200 ms.
    function test_colourFades() {
        var bar = make({ value: 0.5, valueWarningLevel: 0.3 })
        settledColour(bar, Style.color.activeMedium)
        var start = Timing.clock(testCase)
        bar.value = 0.2
        compare(bar.valueState, bar.valueStateWarning)
        var done = Timing.msUntil(testCase, function() {
            return Qt.colorEqual(bar.valueTextItem.color, Style.color.warning)
        }, start, 3000)
        verify(done >= 180, "yellow after " + done + " ms")
    }

    function test_clicksAndHover_data() {
        return [
            { tag: "enabled", enabled: true, clicks: 1, indicatorOpacity: 1 },
            { tag: "mode toggle off: no click, no hover", enabled: false, clicks: 0,
              indicatorOpacity: 0 },
        ]
    }

    function test_clicksAndHover(data) {
        var bar = make({ value: 0.5, modeToggleEnabled: data.enabled })
        var clicks = 0
        bar.clicked.connect(function() { ++clicks })
        var indicator = findChildWith(bar, "selectedIndex0Color")
        compare(indicator.opacity, 0)
        mouseMove(bar, 60, 60)
        mouseClick(bar, 60, 60)
        compare(clicks, data.clicks)
        tryCompare(indicator, "opacity", data.indicatorOpacity, 2000)
        wait(300)
        compare(indicator.opacity, data.indicatorOpacity)
        compare(indicator.initialMode, true)
        bar.initialMode = false
        compare(indicator.initialMode, false)
        mouseMove(backdrop, 250, 120)
    }

    // The default text shows the smoothed value: it passes through values between 0 and 1, and
    // the sweep takes about 1.4 s.
    function test_smoothedValueText() {
        var bar = make({ valueTransitionEnabled: true })
        var seen = {}
        bar.valueTextChanged.connect(function() { seen[bar.valueText] = true })
        var start = Timing.clock(testCase)
        bar.value = 1
        var done = Timing.msUntil(testCase, function() { return bar._value === 1 }, start, 5000)
        verify(done >= 1000, "the sweep took " + done + " ms")
        compare(bar.valueText, "1")
        var between = Object.keys(seen).filter(function(t) { return +t > 0.1 && +t < 0.9 })
        verify(between.length >= 3, "values on the way: " + Object.keys(seen))
    }

    function test_titleShownOnlyWhenSet() {
        var bar = make({ value: 0.5 })
        var texts = []
        for (var i = 0; i < bar.children.length; ++i) {
            if (bar.children[i].font !== undefined && bar.children[i] !== bar.valueTextItem
                    && bar.children[i] !== bar.textTextItem)
                texts.push(bar.children[i])
        }
        compare(texts.length, 1)
        compare(texts[0].visible, false)
        bar.title = "BATTERY"
        compare(texts[0].visible, true)
        compare(texts[0].text, "BATTERY")
    }
}
