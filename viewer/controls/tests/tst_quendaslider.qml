import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "QuendaSlider"
    width: 420
    height: 120
    visible: true
    when: windowShown

    Rectangle {
        id: backdrop
        width: 420
        height: 120
        color: "#000000"
        // Counts what gets past the slider.
        MouseArea {
            id: beneath
            anchors.fill: parent
            property int presses: 0
            property int wheels: 0
            onPressed: ++presses
            onWheel: ++wheels
        }
    }

    Component {
        id: sliderComponent
        QuendaSlider { x: 40; y: 50; width: 300 }
    }
    SignalSpy { id: modifiedSpy; signalName: "valueModifiedByUser" }
    SignalSpy { id: pressedSpy; signalName: "pressed" }
    SignalSpy { id: enteredSpy; signalName: "entered" }
    SignalSpy { id: exitedSpy; signalName: "exited" }

    property var order: []

    function makeSlider(props) {
        var s = createTemporaryObject(sliderComponent, backdrop, props || {})
        verify(s)
        for (var spy of [modifiedSpy, pressedSpy, enteredSpy, exitedSpy]) {
            spy.clear()
            spy.target = s
        }
        order = []
        s.pressed.connect(function() { order.push("pressed") })
        s.valueModifiedByUser.connect(function() { order.push("modified") })
        beneath.presses = 0
        beneath.wheels = 0
        return s
    }

    // The drag area, the old-value line and the handle with its ring, dot and line, as declared.
    function parts(s) {
        var rail = s.children[0]
        var track = rail.children[1]
        var handle = track.children[1]
        return { dragArea: rail.children[0], oldMarker: track.children[0], handle: handle,
                 ring: handle.children[0], dot: handle.children[1], line: handle.children[2] }
    }

    function centre(s) {
        var h = parts(s).handle
        return h.mapToItem(s, h.width / 2, 0).x
    }

    // x is measured from the rail's left edge; the jump takes (x + 16 - 22) / width.
    function test_pressJumpsToThePointer_data() {
        return [
            { tag: "continuous", props: {}, x: 150, value: 48 },
            { tag: "step 10, 97 %", props: { max: 95, stepSize: 10 }, x: 297, value: 90 },
            { tag: "step 10, right end", props: { max: 95, stepSize: 10 }, x: 306, value: 95 },
            { tag: "step 1, 60 %", props: { max: 4, stepSize: 1, width: 200 }, x: 126, value: 2 },
            { tag: "step 1, a half rounds up", props: { max: 4, stepSize: 1, width: 200 }, x: 131, value: 3 },
            { tag: "before the start", props: {}, x: -10, value: 0 },
            { tag: "past the end", props: { value: 20 }, x: 314, value: 100 },
        ]
    }

    function test_pressJumpsToThePointer(data) {
        var s = makeSlider(data.props)
        mousePress(s, data.x, 6)
        fuzzyCompare(s.value, data.value, 1e-9)
        compare(order, ["pressed"])
        verify(parts(s).oldMarker.visible && parts(s).line.visible && !parts(s).dot.visible)
        fuzzyCompare(parts(s).oldMarker.x, (s.width - 12) * (s.value - s.min) / (s.max - s.min), 1e-9,
                     "the old-value line where the value stood after the jump")
        mouseRelease(s, data.x, 6)
        compare(order, ["pressed", "modified"])
        compare(beneath.presses, 0)
    }

    function test_pressOnTheHandleKeepsTheValue() {
        var s = makeSlider({ value: 30 })
        var x = centre(s) + 5
        mousePress(s, x, 6)
        compare(s.value, 30)
        compare(order, ["pressed"])
        verify(parts(s).ring.visible && parts(s).line.visible && parts(s).oldMarker.visible)
        mouseRelease(s, x, 6)
        compare(s.value, 30)
        compare(order, ["pressed", "modified"], "reported though unchanged")
    }

    function test_dragChangesLiveAndReportsAtRelease() {
        var s = makeSlider({ value: 50 })
        var x = centre(s)
        mousePress(s, x, 6)
        mouseMove(s, x + 30, 6)
        fuzzyCompare(s.value, 60, 1e-9)
        mouseMove(s, x + 600, 6)
        compare(s.value, 100)
        compare(modifiedSpy.count, 0, "nothing while dragging")
        mouseMove(s, x - 600, 6)
        compare(s.value, 0)
        mouseRelease(s, x - 600, 6)
        compare(modifiedSpy.count, 1)
    }

    function test_hoverOverTheHandleShowsTheRing() {
        var s = makeSlider({ value: 50 })
        mouseMove(s, 250, 6)
        verify(!parts(s).ring.visible)
        mouseMove(s, centre(s) + 10, 6)
        verify(parts(s).ring.visible)
        compare(enteredSpy.count, 1)
        mouseMove(s, 250, 6)
        compare(exitedSpy.count, 1)
        verify(!parts(s).ring.visible)
    }

    // The wheel over the slider: passed on while switched off or with a button held; accepted
    // without effect when it reports no pixel distance (mice with angle steps only).
    function test_wheelPassedOnOrIgnored_data() {
        return [
            { tag: "switched off", props: {}, pixels: 20, buttons: Qt.NoButton, passedOn: true },
            { tag: "button held", props: { wheelEnabled: true }, pixels: 20, buttons: Qt.LeftButton,
              passedOn: true },
            { tag: "angle steps only", props: { wheelEnabled: true }, pixels: 0, buttons: Qt.NoButton,
              passedOn: false },
        ]
    }

    function test_wheelPassedOnOrIgnored(data) {
        var s = makeSlider(data.props)
        s.value = 50
        wheelEvents.send(s, 150, 6, data.pixels, 120, data.buttons)
        compare(beneath.wheels, data.passedOn ? 1 : 0)
        mouseWheel(s, 150, 6, 0, 120, data.buttons)
        compare(beneath.wheels, data.passedOn ? 2 : 0)
        compare(s.value, 50)
        compare(modifiedSpy.count, 0)
    }

    function test_continuousWheel() {
        var s = makeSlider({ width: 200, value: 50, wheelEnabled: true, wheelSensitivity: 2 })
        verify(wheelEvents.send(s, 100, 6, 10, 120, Qt.NoButton))
        fuzzyCompare(s.value, 60, 1e-9)
        wheelEvents.send(s, 100, 6, -300, -120, Qt.NoButton)
        compare(s.value, 0)
        compare(modifiedSpy.count, 2)
        compare(beneath.wheels, 0)
    }

    // 0 to 10 in steps of 1 on 200 px, value 5: 4 px gives 5.2, kept as 5 with the distance
    // gathered; 8 px more gives 5.6, so 6, and the distance starts again.
    function test_steppedWheelGathersSmallDistances() {
        var s = makeSlider({ width: 200, max: 10, stepSize: 1, value: 5, wheelEnabled: true })
        var gathered = function() { return parts(s).dragArea.wheelDelta }
        wheelEvents.send(s, 100, 6, 4, 120, Qt.NoButton)
        compare(s.value, 5)
        compare(gathered(), 4)
        compare(modifiedSpy.count, 1, "reported though unchanged")
        wheelEvents.send(s, 100, 6, 8, 120, Qt.NoButton)
        compare(s.value, 6)
        compare(gathered(), 0)
        compare(modifiedSpy.count, 2)
    }

    function test_steppedWheelGathersNothingAtTheEnds() {
        var s = makeSlider({ width: 200, max: 10, stepSize: 1, value: 10, wheelEnabled: true })
        for (var i = 0; i < 3; ++i) {
            wheelEvents.send(s, 100, 6, 3, 120, Qt.NoButton)
            compare(s.value, 10)
            compare(parts(s).dragArea.wheelDelta, 0)
        }
        s.value = 0
        s.scroll(-3)
        compare(parts(s).dragArea.wheelDelta, 0)
    }

    function test_scrollWorksWithTheWheelSwitchedOff() {
        var s = makeSlider({ width: 200, value: 50 })
        s.scroll(20)
        fuzzyCompare(s.value, 60, 1e-9)
        compare(modifiedSpy.count, 1)
        s.scroll(0)
        compare(modifiedSpy.count, 1, "no distance, no report")
    }

    function test_scaleWithoutSpanKeepsTheHandleAtTheLeftEnd() {
        var s = makeSlider({ min: 5, max: 5, value: 5 })
        compare(s.valuePercentage, 0)
        compare(centre(s), 6)
        mousePress(s, 150, 6)
        compare(s.value, 5)
        compare(parts(s).oldMarker.x, 0)
        mouseRelease(s, 150, 6)
    }

    // A pixel within 2 px of (x, y) of the colour "#rrggbb", each channel within `tolerance`
    // (antialiased edges).
    function colourNear(image, x, y, colour, tolerance) {
        var want = [1, 3, 5].map(function(i) { return parseInt(colour.substr(i, 2), 16) })
        for (var dx = -2; dx <= 2; ++dx) {
            for (var dy = -2; dy <= 2; ++dy) {
                var got = [image.red(x + dx, y + dy), image.green(x + dx, y + dy),
                           image.blue(x + dx, y + dy)]
                if (got.every(function(c, i) { return Math.abs(c - want[i]) <= (tolerance || 0) }))
                    return true
            }
        }
        return false
    }

    // With the pointer over the handle: the dot at its centre and the ring around it.
    function test_looks_data() {
        return [
            { tag: "active", props: { mode: 0 }, colour: "#94d82a" },
            { tag: "remote", props: { mode: 1 }, colour: "#46bee9" },
            { tag: "overlay", props: { mode: 1, isOverlay: true }, colour: "#ffffff" },
        ]
    }

    function test_looks(data) {
        var props = data.props
        props.value = 50
        var s = makeSlider(props)
        mouseMove(s, 150, 20)
        var cx = 40 + 150, cy = 50 + 6
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        verify(colourNear(image, cx, cy, data.colour), "dot " + image.pixel(cx - 1, cy - 1))
        verify(colourNear(image, cx - 20, cy, data.colour, 8), "ring " + image.pixel(cx - 21, cy))
        if (data.props.isOverlay)
            compare(String(image.pixel(40 + 250, 50 + 1)), "#ffffff", "the rail's outline")
        else
            compare(String(image.pixel(40 + 250, cy)), "#414141")
    }

    function test_unknownModeDrawsNoMarker() {
        var s = makeSlider({ value: 50 })
        for (var i = 0; i < 4; ++i)
            ignoreWarning("Unknown overlay mode asked: 2")
        s.mode = 2
        compare(s.getHandleForMode(), "")
        compare(parts(s).dot.source, "")
        compare(parts(s).ring.source, "")
        compare(parts(s).line.source, "")
    }

    function test_disabledFadesAndTakesNoInput() {
        var s = makeSlider({ value: 50, enabled: false, wheelEnabled: true })
        compare(s.opacity, 0.3)
        mousePress(s, 100, 6)
        mouseRelease(s, 100, 6)
        wheelEvents.send(s, 100, 6, 20, 120, Qt.NoButton)
        compare(s.value, 50)
        compare(pressedSpy.count + modifiedSpy.count, 0)
    }
}
