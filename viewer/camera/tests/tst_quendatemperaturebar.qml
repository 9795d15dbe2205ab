import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import CaptureDevice 1.0
import "ring_reference.js" as Ring
import VekTesting 1.0

// The temperature gauge: its ring read back from grabs and held against the arc's rule, its
// colours by threshold, the reading in both units, the unit switch and the missing reading.
TestCase {
    id: testCase
    name: "QuendaTemperatureBar"
    width: 240
    height: 130
    visible: true
    when: windowShown

    Rectangle {
        id: backdrop
        width: 240
        height: 130
        color: "black"

        RingTexture {
            id: texture
            x: 130
            source: "qrc:/images/circle-bar-background-small.png"
        }
    }

    Component {
        id: barComponent
        QuendaTemperatureBar { temperatureTextObjectName: "reading" }
    }

    function make(props) {
        var bar = createTemporaryObject(barComponent, backdrop, props || {})
        verify(bar)
        return bar
    }

    function gaugeOf(bar) { return bar.children[1] }
    function readingOf(bar) { return findChild(bar, "reading") }
    function unitOf(bar) { return readingOf(bar).children[0] }

    function childWith(bar, property) {
        var gauge = gaugeOf(bar)
        for (var i = 0; i < gauge.children.length; ++i) {
            if (gauge.children[i][property] !== undefined)
                return gauge.children[i]
        }
        return null
    }

    function settledColour(bar, colour) {
        var reading = readingOf(bar)
        tryVerify(function() { return Qt.colorEqual(reading.color, colour) }, 3000,
                  "reading colour " + reading.color + ", expected " + colour)
        verify(Qt.colorEqual(unitOf(bar).color, colour))
    }

    function test_compilesUnderTheViewersFormat() {
        var bar = make({ temperature: 40 })
        waitForRendering(backdrop)
        tryCompare(childWith(bar, "sliderValue"), "status", ShaderEffect.Compiled)
        compare(gaugeOf(bar).width, 92)
        compare(gaugeOf(bar).x, 0)
    }

    function test_colourByThreshold_data() {
        return [
            { tag: "69 green", temperature: 69, colour: "activeMedium", state: 0 },
            { tag: "70 yellow", temperature: 70, colour: "warning", state: 1 },
            { tag: "89 yellow", temperature: 89, colour: "warning", state: 1 },
            { tag: "90 red", temperature: 90, colour: "attention", state: 2 },
            { tag: "150 red", temperature: 150, colour: "attention", state: 2 },
            { tag: "high at 50: 50 yellow", temperature: 50, high: 50, colour: "warning", state: 1 },
        ]
    }

    function test_colourByThreshold(data) {
        var bar = make({ temperature: 20, temperatureHigh: data.high || 70 })
        settledColour(bar, Style.color.activeMedium)
        var start = Timing.clock(testCase)
        bar.temperature = data.temperature
        compare(bar.temperatureState, data.state)
        var colour = Style.color[data.colour]
        var done = Timing.msUntil(testCase, function() {
            return Qt.colorEqual(readingOf(bar).color, colour)
        }, start, 3000)
        verify(data.state === 0 || done >= 180, "the colour took " + done + " ms")
        settledColour(bar, colour)
    }

    function test_ringAgainstTheRule_data() {
        return [
            { tag: "5 of 100: a tenth lit, 0.04 rad over", temperature: 5, colour: "activeMedium",
              lit: [3, 20, 36, 37], dark: [45, 90, 358], keep: "temperature-bar-5.png" },
            { tag: "negative: a tenth lit", temperature: -10, colour: "activeMedium",
              lit: [3, 36], dark: [45] },
            { tag: "75: three quarters, yellow", temperature: 75, colour: "warning",
              lit: [90, 180, 270], dark: [280, 358], keep: "temperature-bar-75.png" },
            { tag: "150: the whole ring", temperature: 150, colour: "attention",
              lit: [3, 180, 270, 358], dark: [], keep: "temperature-bar-150.png" },
            { tag: "high threshold 50: tick at 6 o'clock", temperature: 50, high: 50,
              colour: "warning", lit: [90, 170], dark: [190] },
            { tag: "no reading: an empty red ring", temperature: CaptureDevice.InvalidTemperature,
              colour: "attention", lit: [], dark: [3, 90, 180, 270] },
        ]
    }

    function test_ringAgainstTheRule(data) {
        var high = data.high || 70
        var bar = make({ temperature: data.temperature, temperatureHigh: high, label: "Sensor" })
        texture.rotations = [0, 90 / 100 * 360, high / 100 * 360]
        var colour = Style.color[data.colour]
        settledColour(bar, colour)
        var gauge = gaugeOf(bar)
        waitForRendering(backdrop)
        if (data.keep)
            grabImage(bar).save(data.keep)
        // Without the reading the whole square can be held against the rule.
        readingOf(bar).visible = false
        waitForRendering(backdrop)
        var image = grabImage(gauge)
        var invalid = data.temperature === CaptureDevice.InvalidTemperature
        var fraction = invalid ? 0 : Math.max(0.1, Math.min(data.temperature / 100, 1))
        var maskAt = function(s, t) {
            return Ring.clockwiseArc(s, t, -Math.PI / 2 + fraction * 2 * Math.PI)
        }
        var result = Ring.checkRing(image, grabImage(texture), 92, 0, maskAt, colour, 2)
        compare(result.fault, "")
        verify(invalid ? result.lit === 0 : result.lit > 20, result.lit + " lit pixels")
        data.lit.forEach(function(degrees) {
            var p = Ring.ringPixel(92, 43, degrees)
            verify(Ring.carriesArc(image, p[0], p[1]), "lit at " + degrees + " degrees")
        })
        data.dark.forEach(function(degrees) {
            var p = Ring.ringPixel(92, 43, degrees)
            verify(!Ring.carriesArc(image, p[0], p[1]), "dark at " + degrees + " degrees")
        })
        // The high threshold's tick on the track: at 252 degrees, or at 6 o'clock for 50.
        var tickAt6 = image.red(46, 85) > 20
        compare(tickAt6, high === 50, "a tick at 6 o'clock")
    }

    function test_reading_data() {
        return [
            { tag: "25 C", temperature: 25, fahrenheit: false, text: "25", unit: "°C" },
            { tag: "25 F", temperature: 25, fahrenheit: true, text: "77", unit: "°F" },
            { tag: "37 F rounds 98.6 up", temperature: 37, fahrenheit: true, text: "99", unit: "°F" },
            { tag: "-21 F rounds -5.8 down", temperature: -21, fahrenheit: true, text: "-6",
              unit: "°F" },
            { tag: "-40 C", temperature: -40, fahrenheit: false, text: "-40", unit: "°C" },
            { tag: "-40 F", temperature: -40, fahrenheit: true, text: "-40", unit: "°F" },
            { tag: "100 F", temperature: 100, fahrenheit: true, text: "212", unit: "°F" },
        ]
    }

    function test_reading(data) {
        var bar = make({ temperature: data.temperature, fahrenheitMode: data.fahrenheit })
        var reading = readingOf(bar)
        compare(reading.text, data.text)
        compare(unitOf(bar).text, data.unit)
        compare(unitOf(bar).visible, true)
        compare(reading.anchors.horizontalCenterOffset, -6)
    }

    function test_noReading() {
        var bar = make({ temperature: CaptureDevice.InvalidTemperature, fahrenheitMode: true })
        var reading = readingOf(bar)
        compare(reading.text, "-")
        compare(reading.anchors.horizontalCenterOffset, 0)
        compare(unitOf(bar).visible, false)
        settledColour(bar, Style.color.attention)
        compare(childWith(bar, "sliderValue").sliderValue, 0)
        bar.temperature = 30
        compare(reading.text, "86")
        compare(unitOf(bar).visible, true)
        compare(childWith(bar, "sliderValue").sliderValue, 0.3)
    }

    // The reading fades out in 200 ms, changes unit 100 ms later and fades back in 200 ms; the
    // indicator's dots move at the click.
    function test_clickSwitchesTheUnit() {
        var bar = make({ temperature: 25 })
        var requests = 0
        bar.switchFahrenheitMode.connect(function() { ++requests })
        var reading = readingOf(bar)
        var indicator = childWith(bar, "selectedIndex0Color")
        var start = Timing.clock(testCase)
        var hidden = Timing.recordFirst(reading.opacityChanged, function() {
            return reading.opacity === 0
        }, start)
        var switched = Timing.recordFirst(bar.fahrenheitModeChanged, function() { return true },
                                          start, function(record) {
            record.opacity = reading.opacity
            record.texts = [reading.text, unitOf(bar).text]
        })
        mouseClick(gaugeOf(bar), 46, 46)
        compare(requests, 1)
        compare(indicator.initialMode, false, "the dots move at once")
        compare(bar.fahrenheitMode, false)
        var shown = Timing.msUntil(testCase, function() {
            return bar.fahrenheitMode && reading.opacity === 1
        }, start, 3000)
        verify(hidden.ms >= 180, "hidden after " + hidden.ms + " ms")
        verify(switched.ms >= 280, "the unit changed after " + switched.ms + " ms")
        compare(switched.opacity, 0, "the reading is hidden while the unit changes")
        compare(switched.texts, ["77", "°F"])
        verify(shown >= 480, "shown again after " + shown + " ms")
        compare(indicator.initialMode, false)
        compare(requests, 1)
        // The indicator still follows the unit: the action left its binding in place.
        bar.fahrenheitMode = false
        compare(indicator.initialMode, true)
    }

    function test_triggeredSwitch_data() {
        return [
            { tag: "from Celsius shown at once, back to Fahrenheit", startValue: false,
              endsInFahrenheit: true },
            { tag: "from Fahrenheit to Celsius", startValue: true, endsInFahrenheit: false },
        ]
    }

    function test_triggeredSwitch(data) {
        var bar = make({ temperature: 25, fahrenheitMode: true })
        var requests = 0
        bar.switchFahrenheitMode.connect(function() { ++requests })
        var start = Timing.clock(testCase)
        bar.triggerFahrenheitModeSwitch(data.startValue)
        compare(bar.fahrenheitMode, data.startValue)
        compare(readingOf(bar).text, data.startValue ? "77" : "25")
        var switched = Timing.recordFirst(bar.fahrenheitModeChanged, function() { return true },
                                          start)
        tryCompare(bar, "fahrenheitMode", data.endsInFahrenheit, 3000)
        tryCompare(readingOf(bar), "opacity", 1, 2000)
        verify(switched.ms >= 250, "switched after " + switched.ms + " ms")
        compare(bar.fahrenheitMode, data.endsInFahrenheit)
        compare(requests, 0, "only a click asks")
    }

    // The indicator is hidden until the pointer is over the gauge, and fades in and out.
    function test_indicatorShownOnHover() {
        var bar = make({ temperature: 25 })
        var indicator = childWith(bar, "selectedIndex0Color")
        compare(indicator.opacity, 0)
        var start = Timing.clock(testCase)
        mouseMove(gaugeOf(bar), 46, 46)
        var shown = Timing.msUntil(testCase, function() { return indicator.opacity === 1 }, start,
                                   3000)
        verify(shown >= 180, "shown after " + shown + " ms")
        mouseMove(backdrop, 230, 125)
        tryCompare(indicator, "opacity", 0, 2000)
    }
}
