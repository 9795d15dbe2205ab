import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "DoubleSlider"
    width: 320
    height: 120
    visible: true
    when: windowShown

    property real boundValue: 10

    Rectangle {
        id: backdrop
        width: 320
        height: 120
        color: "#000000"
        MouseArea { id: beneath; anchors.fill: parent; property int presses: 0; onPressed: ++presses }
    }

    // 212 px wide: the track is 200 px, from x 6 to 206.
    Component {
        id: sliderComponent
        DoubleSlider { x: 40; y: 50; width: 212; valueMin: 20; valueMax: 60 }
    }
    SignalSpy { id: modifiedSpy; signalName: "valueModifiedByUser" }

    function makeSlider(props) {
        var s = createTemporaryObject(sliderComponent, backdrop, props || {})
        verify(s)
        modifiedSpy.clear()
        modifiedSpy.target = s
        beneath.presses = 0
        return s
    }

    // The two handles and their markers, in the order the slider declares them.
    function parts(s) {
        var rail = s.children[0]
        var side = function(track) {
            var handle = track.children[1]
            return { oldMarker: track.children[0], handle: handle, dot: handle.children[0],
                     line: handle.children[1] }
        }
        return { lower: side(rail.children[1]), upper: side(rail.children[2]) }
    }

    function centreOf(s, handle) { return handle.mapToItem(s, handle.width / 2, 0).x }
    function lowerCentre(s) { return centreOf(s, parts(s).lower.handle) }
    function upperCentre(s) { return centreOf(s, parts(s).upper.handle) }

    function drag(s, fromX, toX) {
        mousePress(s, fromX, 6)
        mouseMove(s, (fromX + toX) / 2, 6)
        mouseMove(s, toX, 6)
        mouseRelease(s, toX, 6)
    }

    function test_valueToPosition() {
        var s = makeSlider({ min: 40, max: 95, valueMin: 51, valueMax: 95 })
        compare(s.implicitWidth, 212)
        compare(s.height, 12)
        fuzzyCompare(lowerCentre(s), 46, 1e-9)
        fuzzyCompare(upperCentre(s), 206, 1e-9)
    }

    // 0 to 100, lower at 20 (x 46), upper at 60 (x 126).
    function test_dragsStopAtTheOtherHandleAndTheEnds_data() {
        return [
            { tag: "lower past the upper", upper: false, to: 250, min: 56, max: 60 },
            { tag: "upper past the lower", upper: true, to: 0, min: 20, max: 24 },
            { tag: "lower past the left end", upper: false, to: -100, min: 0, max: 60 },
            { tag: "upper past the right end", upper: true, to: 400, min: 20, max: 100 },
        ]
    }

    function test_dragsStopAtTheOtherHandleAndTheEnds(data) {
        var s = makeSlider()
        drag(s, data.upper ? 126 : 46, data.to)
        fuzzyCompare(s.valueMin, data.min, 1e-9)
        fuzzyCompare(s.valueMax, data.max, 1e-9)
        compare(modifiedSpy.count, 1)
    }

    function test_dragMovesTheHandleLessThanThePointer() {
        var s = makeSlider()
        drag(s, 46, 46 + 53)
        fuzzyCompare(s.valueMin, 20 + 100 * 53 / 212, 1e-9)
        fuzzyCompare(lowerCentre(s), 46 + 53 * 200 / 212, 1e-9)
    }

    // Handles set 0.02 apart: a press without movement moves the pressed one to the gap.
    function test_pressSeparatesHandlesSetTooClose_data() {
        return [
            { tag: "lower", x: 106, min: 48, max: 52 },
            { tag: "upper", x: 110, min: 50, max: 54 },
        ]
    }

    function test_pressSeparatesHandlesSetTooClose(data) {
        var s = makeSlider({ valueMin: 50, valueMax: 52 })
        mousePress(s, data.x, 6)
        fuzzyCompare(s.valueMin, data.min, 1e-9)
        fuzzyCompare(s.valueMax, data.max, 1e-9)
        compare(modifiedSpy.count, 0)
        mouseRelease(s, data.x, 6)
        compare(modifiedSpy.count, 1)
    }

    function test_pressOnTheRailAwayFromTheHandlesTakesNothing() {
        var s = makeSlider()
        for (var x of [86, 180]) {
            drag(s, x, x + 20)
            compare([s.valueMin, s.valueMax], [20, 60])
            verify(!parts(s).lower.line.visible && !parts(s).upper.line.visible)
        }
        compare(modifiedSpy.count, 0)
        compare(beneath.presses, 0, "the presses stay with the slider")
    }

    // Lower at 40 (x 86), upper at 60 (x 126): both hover areas hold x 104 to 108; the midpoint is
    // 106. The taken handle is the one a short drag to the left moves.
    function test_overlappingHandlesGoToTheNearer_data() {
        return [
            { tag: "nearer the lower", x: 105, lowerMoves: true },
            { tag: "halfway", x: 106, lowerMoves: false },
            { tag: "nearer the upper", x: 107, lowerMoves: false },
        ]
    }

    function test_overlappingHandlesGoToTheNearer(data) {
        var s = makeSlider({ valueMin: 40, valueMax: 60 })
        drag(s, data.x, data.x - 10)
        compare(s.valueMin !== 40, data.lowerMoves, "lower " + s.valueMin)
        compare(s.valueMax !== 60, !data.lowerMoves, "upper " + s.valueMax)
    }

    function test_stepsGiveWholeStepsAndTheRightEndExactly() {
        var s = makeSlider({ stepSize: 5, valueMin: 0, valueMax: 5 })
        for (var to of [33, 71, 140, 199]) {
            drag(s, upperCentre(s), to)
            compare(s.valueMax % 5, 0, "a multiple of 5: " + s.valueMax)
        }
        verify(s.valueMax > 50, "the drags moved it: " + s.valueMax)
        drag(s, upperCentre(s), 400)
        compare(s.valueMax, 100)
        drag(s, lowerCentre(s), 90)
        compare(s.valueMin % 5, 0, "a multiple of 5: " + s.valueMin)
    }

    function test_pressReplacesABindingOnTheLowerValue() {
        var s = makeSlider()
        s.valueMin = Qt.binding(function() { return testCase.boundValue })
        boundValue = 30
        compare(s.valueMin, 30)
        mousePress(s, lowerCentre(s), 6)
        mouseRelease(s, lowerCentre(s), 6)
        boundValue = 10
        fuzzyCompare(s.valueMin, 30, 1e-9)
    }

    function colourNear(image, x, y, colour) {
        for (var dx = -2; dx <= 2; ++dx)
            for (var dy = -2; dy <= 2; ++dy)
                if (String(image.pixel(x + dx, y + dy)) === colour)
                    return true
        return false
    }

    // Both dots at rest; while the lower handle is held its line and, where the drag began, the
    // start marker (the faint line in the normal look, white in the overlay).
    function test_looks_data() {
        return [
            { tag: "active", props: { mode: 0 }, marker: "#94d82a", rail: "#414141" },
            { tag: "remote", props: { mode: 1 }, marker: "#46bee9", rail: "#414141" },
            { tag: "overlay", props: { mode: 1, isOverlay: true }, marker: "#ffffff", rail: "#000000" },
        ]
    }

    function test_looks(data) {
        var s = makeSlider(data.props)
        var y = 50 + 6
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        verify(colourNear(image, 40 + 46, y, data.marker), "lower dot " + image.pixel(85, y - 1))
        verify(colourNear(image, 40 + 126, y, data.marker), "upper dot " + image.pixel(165, y - 1))
        compare(String(image.pixel(40 + 180, y)), data.rail, "inside the rail")
        if (data.props.isOverlay)
            compare(String(image.pixel(40 + 180, 50 + 1)), "#ffffff", "the rail's outline")
        mousePress(s, 46, 6)
        mouseMove(s, 66, 6)
        waitForRendering(backdrop)
        image = grabImage(backdrop)
        verify(colourNear(image, 40 + 46 + 20 * 200 / 212, y, data.marker), "the held handle's line")
        verify(!colourNear(image, 40 + 46, y, data.marker) || data.props.isOverlay,
               "no dot where the drag began")
        mouseRelease(s, 66, 6)
    }

    function test_unknownModeDrawsNoMarker() {
        var s = makeSlider()
        for (var i = 0; i < 4; ++i)
            ignoreWarning("Unknown overlay mode asked: 2")
        s.mode = 2
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        compare(String(image.pixel(40 + 46, 56)), "#414141", "the rail only")
        compare(String(image.pixel(40 + 125, 55)), "#414141")
    }

    function test_disabledFadesAndTakesNoInput() {
        var s = makeSlider({ enabled: false })
        compare(s.opacity, 0.3)
        drag(s, 46, 90)
        compare([s.valueMin, s.valueMax], [20, 60])
        compare(modifiedSpy.count, 0)
    }
}
