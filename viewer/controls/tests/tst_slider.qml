import QtQuick 2.5
import QtTest 1.1
import "qrc:/qml/"

TestCase {
    id: testCase
    name: "SeekSlider"
    width: 500
    height: 300
    visible: true
    when: windowShown

    // W = 400: the handle's centre runs from 29.5 to 370.5 (bar from x 8, width 384, travel 341).
    Component {
        id: sliderComponent
        Slider { x: 0; y: 50; width: 400 }
    }
    SignalSpy { id: reportSpy; signalName: "userChangedValue" }

    function makeSlider(props) {
        var s = createTemporaryObject(sliderComponent, testCase, props || {})
        verify(s)
        reportSpy.clear()
        reportSpy.target = s
        return s
    }

    function reports() {
        var out = []
        for (var i = 0; i < reportSpy.count; ++i)
            out.push(reportSpy.signalArguments[i][0])
        return out
    }

    function handle(s) { return s.children[3] }

    function test_geometry() {
        var s = makeSlider()
        compare(s.height, 60)
        var rail = s.children[1]
        compare(rail.x, 23.5)
        compare(rail.width, 353)
        s.value = 0
        compare(handle(s).x + handle(s).width / 2, 29.5)
        s.value = 1
        compare(handle(s).x + handle(s).width / 2, 370.5)
    }

    function test_pressPositions_data() {
        return [
            { tag: "left of the first position", x: 10, value: 0 },
            { tag: "first position", x: 29, value: 0 },
            { tag: "middle", x: 200, value: (200 - 8 - 21.5) / 341 },
            { tag: "right of the last position", x: 385, value: 1 },
        ]
    }

    function test_pressPositions(data) {
        var s = makeSlider()
        mousePress(s, data.x, 30)
        fuzzyCompare(s.value, data.value, 1e-9)
        compare(reports().length, 1, "reported at the press")
        mouseRelease(s, data.x, 30)
        compare(reports().length, 2, "and at the release")
        fuzzyCompare(reports()[1], data.value, 1e-9)
    }

    function test_pressBelowTheSliderStillSeeks() {
        var s = makeSlider()
        // 60 px below the bottom edge, within the 60.2 px reach.
        mousePress(s, 200, 119)
        compare(reports().length, 1)
        mouseRelease(s, 200, 119)
        mousePress(s, 200, 122)
        compare(reports().length, 2, "nothing further below")
        mouseRelease(s, 200, 122)
    }

    function test_dragReportsAtRestAndRelease() {
        var s = makeSlider()
        mousePress(s, 100, 30)
        compare(reports().length, 1)
        // Continuous movement reports nothing (the moves come without a pause).
        for (var x = 110; x <= 200; x += 10) {
            mouseMove(s, x, 30, 0, Qt.LeftButton)
        }
        compare(reports().length, 1)
        verify(s.dragged)
        // Resting 100 ms reports once.
        tryCompare(reportSpy, "count", 2, 1000)
        fuzzyCompare(reports()[1], (200 - 8 - 21.5) / 341, 1e-9)
        wait(150)
        compare(reports().length, 2, "one report per rest")
        mouseMove(s, 250, 30, 0, Qt.LeftButton)
        mouseRelease(s, 250, 30)
        compare(reports().length, 3)
        fuzzyCompare(reports()[2], (250 - 8 - 21.5) / 341, 1e-9)
        verify(!s.dragged)
    }

    function test_handleFollowsPointerWhileDragging() {
        var s = makeSlider()
        mousePress(s, 100, 30)
        mouseMove(s, 150, 30, 0, Qt.LeftButton)
        var pointerValue = s.internalValue
        // The owner writes playback positions meanwhile; the handle stays with the pointer.
        s.value = 0.9
        compare(handle(s).privValue, pointerValue)
        compare(String(handle(s).children[1].source), "qrc:/images/slider-overlay-value-new.png")
        verify(handle(s).children[0].visible, "ring shown while dragging")
        // The rest report sends what the owner wrote; the release sends the pointer again.
        tryCompare(reportSpy, "count", 2, 1000)
        compare(reports()[1], 0.9)
        mouseRelease(s, 150, 30)
        fuzzyCompare(reports()[reports().length - 1], pointerValue, 1e-9)
        compare(String(handle(s).children[1].source), "qrc:/images/slider-overlay-value-current.png")
    }

    function test_ownerValueIsShownClamped_data() {
        return [{ tag: "below", value: -0.5, shown: 0 }, { tag: "above", value: 1.7, shown: 1 },
                { tag: "inside", value: 0.25, shown: 0.25 }]
    }

    function test_ownerValueIsShownClamped(data) {
        var s = makeSlider()
        s.value = data.value
        compare(handle(s).privValue, data.shown)
    }

    function test_clickOnTheHandleSeeks() {
        var s = makeSlider()
        s.value = 0.5
        var centre = handle(s).x + handle(s).width / 2
        mouseMove(s, centre, 30)
        verify(s.hovered)
        verify(handle(s).children[0].visible, "ring while hovered")
        mouseClick(s, centre + 5, 30)
        compare(reports().length, 2)
    }

    function test_disabled() {
        var s = makeSlider()
        s.enabled = false
        compare(s.opacity, 0.3)
        mouseClick(s, 200, 30)
        compare(reports().length, 0)
    }
}
