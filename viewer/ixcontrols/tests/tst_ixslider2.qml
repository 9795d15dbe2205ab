import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "IxSlider2"
    width: 320
    height: 120
    visible: true
    when: windowShown

    Item { id: holder; x: 20; y: 40; width: 280; height: 60 }
    Component { id: sliderComponent; IxSlider2 {} }

    function make(props) {
        var s = createTemporaryObject(sliderComponent, holder, props || {})
        verify(s)
        return s
    }

    // The rail with the old-value line; the handle.
    function parts(s) {
        var rail = s.children[0]
        return { rail: rail, oldMarker: rail.children[0], handle: s.children[1] }
    }

    // The handle's x from the value at completion: its fraction of the 200 px travel.
    function test_placedFromTheValueOnce_data() {
        return [
            { tag: "defaults", props: {}, value: 50, x: 100, percent: 50 },
            { tag: "middle of a scale above it", props: { min: 50 }, value: 75, x: 100, percent: 50 },
            { tag: "inside the scale", props: { min: 10 }, value: 45, x: 35 / 90 * 200, percent: 35 / 0.9 },
            { tag: "set in the scale", props: { max: 200, value: 150 }, value: 150, x: 150, percent: 75 },
            { tag: "no span", props: { min: 5, max: 5 }, value: 5, x: 0, percent: 0 },
        ]
    }

    function test_placedFromTheValueOnce(data) {
        var s = make(data.props)
        compare([s.width, s.height], [244, 44])
        fuzzyCompare(s.value, data.value, 1e-9)
        fuzzyCompare(parts(s).handle.x, data.x, 1e-9)
        fuzzyCompare(s.valuePercentage, data.percent, 1e-9)
        fuzzyCompare(parts(s).oldMarker.x, data.x + 6, 1e-9, "the old-value line at the handle's centre")
        compare(s.color.a, 0)
        s.value = 20
        s.max = 400
        fuzzyCompare(parts(s).handle.x, data.x, 1e-9, "later values move nothing")
    }

    function test_dragsToTheEndsGiveMinAndMax() {
        var s = make({ min: 10, max: 30 })
        var handle = parts(s).handle
        mouseDrag(handle, 22, 22, 300, 0)
        compare(handle.x, 200)
        fuzzyCompare(s.value, 30, 1e-9)
        mouseDrag(handle, 22, 22, -300, 0)
        compare(handle.x, 0)
        fuzzyCompare(s.value, 10, 1e-9)
    }

    function test_oldValueLineFollowsTheRelease() {
        var s = make()
        var p = parts(s)
        verify(!p.oldMarker.visible)
        mousePress(s, 122, 22)
        for (var x of [127, 140, 162])
            mouseMove(s, x, 22)
        verify(p.oldMarker.visible)
        compare(p.oldMarker.x, 106, "where the handle stood before the drag")
        var handleX = p.handle.x
        verify(handleX > 100, "dragged: " + handleX)
        fuzzyCompare(s.value, handleX / 2, 1e-9)
        mouseRelease(s, 162, 22)
        verify(!p.oldMarker.visible)
        compare(p.oldMarker.x, handleX + 6)
    }
}
