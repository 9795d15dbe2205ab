import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "SingleSlider"
    width: 300
    height: 120
    visible: true
    when: windowShown

    property real boundValue: 3

    Rectangle {
        id: backdrop
        width: 300
        height: 120
        color: "#000000"
        // Counts the presses that get past the slider.
        MouseArea { id: beneath; anchors.fill: parent; property int presses: 0; onPressed: ++presses }
    }

    Component {
        id: sliderComponent
        SingleSlider { x: 40; y: 50; width: 80; min: 1; max: 1.09; value: 1 }
    }
    SignalSpy { id: modifiedSpy; signalName: "valueModifiedByUser" }
    SignalSpy { id: enteredSpy; signalName: "entered" }
    SignalSpy { id: exitedSpy; signalName: "exited" }

    function makeSlider(props) {
        var s = createTemporaryObject(sliderComponent, backdrop, props || {})
        verify(s)
        for (var spy of [modifiedSpy, enteredSpy, exitedSpy]) {
            spy.clear()
            spy.target = s
        }
        beneath.presses = 0
        return s
    }

    // The rail, the track, the handle and its markers, in the order the slider declares them.
    function parts(s) {
        var rail = s.children[0]
        var track = rail.children[1]
        var handle = track.children[1]
        return { rail: rail, track: track, oldMarker: track.children[0], handle: handle,
                 dot: handle.children[0], line: handle.children[1] }
    }

    // The handle's centre in the slider's coordinates.
    function centre(s) {
        var h = parts(s).handle
        return h.mapToItem(s, h.width / 2, h.height / 2).x
    }

    function drag(s, fromX, toX) {
        mousePress(s, fromX, 6)
        mouseMove(s, (fromX + toX) / 2, 6)
        mouseMove(s, toX, 6)
        mouseRelease(s, toX, 6)
    }

    function test_dragMovesTheHandleLessThanThePointer() {
        var s = makeSlider()
        compare(s.height, 12)
        compare(s.implicitWidth, 112)
        compare(centre(s), 6, "the value 1 at the track's left end")
        drag(s, 6, 14)
        fuzzyCompare(s.value, 1 + 0.09 * 8 / 80, 1e-12)
        fuzzyCompare(centre(s), 6 + 8 * 68 / 80, 1e-9)
        compare(modifiedSpy.count, 1, "once, at the release")
    }

    function test_dragsStopAtTheEnds_data() {
        return [
            { tag: "left", value: 1.05, to: -100, expected: 1 },
            { tag: "right", value: 1.05, to: 300, expected: 1.09 },
        ]
    }

    function test_dragsStopAtTheEnds(data) {
        var s = makeSlider({ value: data.value })
        drag(s, centre(s), data.to)
        compare(s.value, data.expected)
        compare(modifiedSpy.count, 1)
    }

    function test_stepsGiveWholeStepsAndTheRightEndExactly() {
        var s = makeSlider({ min: 0, max: 10, stepSize: 0.5, value: 0, width: 212 })
        var seen = []
        for (var to of [17, 45, 83, 130]) {
            drag(s, centre(s), to)
            seen.push(s.value)
            compare(s.value * 2, Math.round(s.value * 2), "a multiple of 0.5: " + s.value)
        }
        verify(seen[3] > seen[0], "the drags moved it: " + seen)
        drag(s, centre(s), 400)
        compare(s.value, 10)
    }

    // A press on the handle rewrites the value from its own fraction; the release reports it only
    // when that changed it.
    function test_pressWithoutMovement_data() {
        return [
            { tag: "on the grid", value: 3.5, after: 3.5, reports: 0 },
            { tag: "off the grid", value: 3.3, after: 3.5, reports: 1 },
            { tag: "below the scale", value: -0.5, after: 0, reports: 1 },
        ]
    }

    function test_pressWithoutMovement(data) {
        var s = makeSlider({ min: 0, max: 10, stepSize: 0.5, value: data.value, width: 212 })
        var x = centre(s)
        mousePress(s, x, 6)
        compare(s.value, data.after)
        verify(parts(s).line.visible && parts(s).oldMarker.visible, "the drag markers while held")
        verify(!parts(s).dot.visible)
        mouseRelease(s, x, 6)
        compare(modifiedSpy.count, data.reports)
        verify(parts(s).dot.visible && !parts(s).oldMarker.visible, "the dot again")
    }

    function test_pressBesideTheHandleTakesNothing() {
        var s = makeSlider({ value: 1.02 })
        drag(s, 75, 60)
        compare(s.value, 1.02)
        compare(modifiedSpy.count, 0)
        compare(beneath.presses, 0, "the press stays with the slider")
        verify(!parts(s).line.visible)
    }

    function test_hoverOverTheHandleIsReported() {
        var s = makeSlider({ value: 1.045 })   // centre at 40, the handle from 18 to 62
        mouseMove(s, 75, 6)
        compare(enteredSpy.count, 0)
        mouseMove(s, 55, 6)
        compare(enteredSpy.count, 1)
        mouseMove(s, 45, 20)
        compare(exitedSpy.count, 0)
        mouseMove(s, 70, 6)
        compare(exitedSpy.count, 1)
    }

    function test_pressReplacesABindingOnTheValue() {
        var s = makeSlider({ min: 0, max: 10 })
        s.value = Qt.binding(function() { return testCase.boundValue })
        boundValue = 4
        compare(s.value, 4, "bound before the press")
        mousePress(s, centre(s), 6)
        mouseRelease(s, centre(s), 6)
        boundValue = 7
        fuzzyCompare(s.value, 4, 1e-9)
        boundValue = 3
    }

    function test_valueFromOutsideIsNotClamped() {
        var s = makeSlider({ min: 0, max: 10, value: 12 })
        compare(s.value, 12)
        fuzzyCompare(centre(s), 6 + 68 * 1.2, 1e-9)
    }

    // Looks, read from the screen: the dot at rest and the line while held, at the handle's centre.
    function colourNear(image, x, y, colour) {
        for (var dx = -2; dx <= 2; ++dx)
            for (var dy = -2; dy <= 2; ++dy)
                if (String(image.pixel(x + dx, y + dy)) === colour)
                    return true
        return false
    }

    function test_looks_data() {
        return [
            { tag: "active", props: { mode: 0 }, marker: "#94d82a" },
            { tag: "remote", props: { mode: 1 }, marker: "#46bee9" },
            { tag: "overlay", props: { mode: 1, isOverlay: true }, marker: "#ffffff" },
        ]
    }

    function test_looks(data) {
        var props = data.props
        props.min = 0
        props.max = 10
        props.value = 5
        var s = makeSlider(props)
        var cx = 40 + 40, cy = 50 + 6   // the handle's centre in the backdrop
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        verify(colourNear(image, cx, cy, data.marker), "dot " + image.pixel(cx - 1, cy - 1))
        var railColour = String(image.pixel(40 + 70, cy))
        var railEdge = String(image.pixel(40 + 70, 50 + 1))
        if (data.props.isOverlay) {
            compare(railColour, "#000000", "an outline, hollow")
            compare(railEdge, "#ffffff")
        } else {
            compare(railColour, "#414141")
        }
        mousePress(s, 40, 6)
        waitForRendering(backdrop)
        image = grabImage(backdrop)
        verify(colourNear(image, cx, cy, data.marker), "line " + image.pixel(cx, cy))
        mouseRelease(s, 40, 6)
    }

    function test_unknownModeDrawsNoMarker() {
        var s = makeSlider({ min: 0, max: 10, value: 5 })
        ignoreWarning("Unknown overlay mode asked: 2")
        ignoreWarning("Unknown overlay mode asked: 2")
        s.mode = 2
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        compare(String(image.pixel(80, 56)), "#414141", "the rail only")
        compare(String(image.pixel(79, 55)), "#414141")
    }

    function test_disabledFadesAndTakesNoInput() {
        var s = makeSlider({ min: 0, max: 10, value: 5, enabled: false })
        compare(s.opacity, 0.3)
        drag(s, 40, 60)
        compare(s.value, 5)
        compare(modifiedSpy.count, 0)
        s.enabled = true
        compare(s.opacity, 1)
    }
}
