import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "ToggleButton"
    width: 300
    height: 100
    visible: true
    when: windowShown

    Component {
        id: toggleComponent
        QuendaToggleButton { x: 20; y: 20; text: "Sync" }
    }

    function make(props) {
        var t = createTemporaryObject(toggleComponent, testCase, props || {})
        verify(t)
        return t
    }

    function track(t) { return t.children[1] }
    function knob(t) { return track(t).children[0].children[0] }

    // Presses the track over the knob, moves by `dx` in single pixels, releases.
    function drag(t, dx, holdMs) {
        var area = track(t)
        var x = knob(t).x + 12, y = 12
        mousePress(area, x, y)
        var step = dx > 0 ? 1 : -1
        for (var moved = 0; moved !== dx; moved += step)
            mouseMove(area, x + moved + step, y, -1, Qt.LeftButton)
        if (holdMs)
            wait(holdMs)
        mouseRelease(area, x + dx, y)
    }

    function test_geometry() {
        var t = make()
        compare(t.height, 24)
        compare(track(t).width, 48)
        compare(track(t).x, t.textItem.width + 10)
        compare(t.implicitWidth, t.textItem.width + 10 + 48)
        compare(knob(t).width, 20)
        compare(knob(t).height, 20)
        compare(t.textItem.font.family, QuendaFonts.boldText.name)
    }

    function test_clickFlipsTheSwitch() {
        var t = make()
        mouseClick(track(t))
        compare(t.toggled, true)
        tryCompare(knob(t), "x", 24, 2000)
        verify(Qt.colorEqual(knob(t).color, Style.color.active))
        mouseClick(track(t))
        compare(t.toggled, false)
        tryCompare(knob(t), "x", 0, 2000)
        verify(Qt.colorEqual(knob(t).color, Style.color.background))
    }

    function test_captionTakesNoClicks() {
        var t = make()
        mouseClick(t.textItem)
        compare(t.toggled, false)
    }

    function test_releaseDecides_data() {
        return [
            { tag: "moved 4 px: a click", dx: 4, toggled: true },
            { tag: "moved 5 px: a drag", dx: 5, toggled: false },
            { tag: "dropped at 12 px: off", dx: 12, toggled: false },
            { tag: "dropped at 13 px: on", dx: 13, toggled: true },
            { tag: "dropped at 20 px: on", dx: 20, toggled: true },
        ]
    }

    function test_releaseDecides(data) {
        var t = make()
        drag(t, data.dx)
        compare(t.toggled, data.toggled)
    }

    function test_dragFromOnToOff() {
        var t = make({ toggled: true })
        tryCompare(knob(t), "x", 24, 2000)
        drag(t, -20)
        compare(t.toggled, false)
    }

    function test_knobStopsAtTheEnds() {
        var t = make()
        var area = track(t)
        mousePress(area, 12, 12)
        wait(300)  // the press glide is over; the knob follows the mouse
        mouseMove(area, 60, 12, -1, Qt.LeftButton)
        tryCompare(knob(t), "x", 24, 1000)
        verify(Qt.colorEqual(knob(t).color, Style.color.background), "pressed: background colour")
        mouseMove(area, -40, 12, -1, Qt.LeftButton)
        tryCompare(knob(t), "x", 0, 1000)
        mouseMove(area, 40, 12, -1, Qt.LeftButton)
        mouseRelease(area, 40, 12)
        compare(t.toggled, true)
        tryCompare(knob(t), "x", 24, 1000)
        tryVerify(function() { return Qt.colorEqual(knob(t).color, Style.color.active) }, 1000)
    }

    function test_pressedOnSwitchShowsTheBackgroundColour() {
        var t = make({ toggled: true })
        tryCompare(knob(t), "x", 24, 2000)
        verify(Qt.colorEqual(knob(t).color, Style.color.active))
        mousePress(track(t), 36, 12)
        tryVerify(function() { return Qt.colorEqual(knob(t).color, Style.color.background) }, 1000)
        mouseRelease(track(t), 36, 12)
        compare(t.toggled, false)
    }

    function test_settingToggledFromOutsideAnimates() {
        var t = make()
        var changes = 0
        t.toggledChanged.connect(function() { ++changes })
        // On the animation clock, the one the slide runs on.
        var start = Timing.clock(testCase)
        t.toggled = true
        compare(knob(t).x, 0, "slides, does not jump")
        tryCompare(knob(t), "x", 24, 2000)
        verify(start.ms >= 190, "200 ms slide: " + start.ms)
        compare(changes, 1)
    }
}
