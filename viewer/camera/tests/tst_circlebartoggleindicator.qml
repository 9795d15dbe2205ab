import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import VekTesting 1.0

// The two-dot mode indicator: its colours through a mode change, read from the dots' colour
// properties and from a grab of the dots.
TestCase {
    id: testCase
    name: "CircleBarToggleIndicator"
    width: 100
    height: 40
    visible: true
    when: windowShown

    readonly property color selected: "#5e8e3f"
    readonly property color unselected: "#20ffffff"

    Rectangle {
        id: backdrop
        width: 40
        height: 20
        color: "black"
    }

    Component {
        id: indicatorComponent
        CircleBarToggleIndicator {
            x: 10
            y: 8
            selectedColor: testCase.selected
            unselectedColor: testCase.unselected
        }
    }

    function make(props) {
        var indicator = createTemporaryObject(indicatorComponent, backdrop, props || {})
        verify(indicator)
        return indicator
    }

    function same(a, b) { return Qt.colorEqual(a, b) }

    function bothUnselected(indicator) {
        return same(indicator.selectedIndex0Color, unselected)
            && same(indicator.selectedIndex1Color, unselected)
    }

    function test_geometryAndColoursAtCreation_data() {
        return [
            { tag: "initial mode: left dot selected", initialMode: true,
              left: "#5e8e3f", right: "#20ffffff" },
            { tag: "other mode: right dot selected", initialMode: false,
              left: "#20ffffff", right: "#5e8e3f" },
        ]
    }

    // No animation at creation; the dots are 4 px circles 4 px apart in a 12 x 4 item.
    function test_geometryAndColoursAtCreation(data) {
        var indicator = make({ initialMode: data.initialMode })
        verify(same(indicator.selectedIndex0Color, data.left), "left " + indicator.selectedIndex0Color)
        verify(same(indicator.selectedIndex1Color, data.right), "right " + indicator.selectedIndex1Color)
        compare(indicator.width, 12)
        compare(indicator.height, 4)
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        var opaque = function(x, y) { return image.red(x, y) + image.green(x, y) + image.blue(x, y) }
        var litX = data.initialMode ? 10 + 2 : 10 + 10
        var dimX = data.initialMode ? 10 + 10 : 10 + 2
        compare([image.red(litX, 10), image.green(litX, 10), image.blue(litX, 10)], [94, 142, 63],
                "the selected dot")
        // #20ffffff over black.
        fuzzyCompare(image.red(dimX, 10), 32, 1, "the other dot")
        compare(opaque(10 + 6, 8 + 2), 0, "the gap between the dots")
        compare(opaque(10 + 2, 8 + 5), 0, "below the dots")
    }

    // Both dim after 200 ms, still dim at 300 ms, the right one lit at 500 ms. Times are read on
    // the animation clock (Timing.clock), the one the transition runs on.
    function test_switchDimsPausesAndLights() {
        var indicator = make()
        var start = Timing.clock(testCase)
        // A state change writes the new colours and at once sets them back to where the
        // transition starts: only what follows the switch counts.
        var armed = false
        var dim = Timing.recordFirst(indicator.selectedIndex0ColorChanged, function() {
            return armed && bothUnselected(indicator)
        }, start)
        var relit = Timing.recordFirst(indicator.selectedIndex1ColorChanged, function() {
            return armed && !same(indicator.selectedIndex1Color, unselected)
        }, start)
        indicator.initialMode = false
        armed = true
        verify(same(indicator.selectedIndex0Color, selected), "no jump at the switch")
        var done = Timing.msUntil(testCase, function() {
            return same(indicator.selectedIndex1Color, selected)
        }, start, 3000)
        verify(dim.ms >= 180, "both dim after " + dim.ms + " ms")
        verify(relit.ms >= 290, "the right dot leaves the dim colour after " + relit.ms + " ms")
        verify(done >= 480, "the right dot is lit after " + done + " ms")
        verify(same(indicator.selectedIndex0Color, unselected))
    }

    // Switching back while the dots dim or pause starts from the colours reached: the reverse
    // change begins where the left dot stands, not with a jump back.
    function test_switchBackStartsFromTheColoursReached() {
        var indicator = make()
        indicator.initialMode = false
        tryVerify(function() {
            return !same(indicator.selectedIndex0Color, selected)
                && same(indicator.selectedIndex1Color, unselected)
        }, 1000, "the left dot dims")
        var reached = indicator.selectedIndex0Color
        var start = Timing.clock(testCase)
        indicator.initialMode = true
        verify(same(indicator.selectedIndex0Color, reached),
               "left " + indicator.selectedIndex0Color + " right after switching back, " + reached
               + " before")
        var done = Timing.msUntil(testCase, function() {
            return same(indicator.selectedIndex0Color, selected)
        }, start, 3000)
        verify(done >= 480, "the left dot is lit again after " + done + " ms")
        verify(same(indicator.selectedIndex1Color, unselected))
    }

    function test_selectedColourChangeAppliesAtOnce() {
        var indicator = make({ initialMode: false })
        indicator.selectedColor = "#0000ff"
        verify(same(indicator.selectedIndex1Color, "#0000ff"), "right " + indicator.selectedIndex1Color)
        verify(same(indicator.selectedIndex0Color, unselected))
    }

    function test_opacityFades() {
        var indicator = make({ opacity: 0 })
        var start = Timing.clock(testCase)
        indicator.opacity = 1
        verify(indicator.opacity < 0.1, "no jump: " + indicator.opacity)
        var shown = Timing.msUntil(testCase, function() { return indicator.opacity === 1 }, start,
                                   3000)
        verify(shown >= 180, "shown after " + shown + " ms")
    }
}
