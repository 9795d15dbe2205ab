import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

// The value button that opens a panel: clicks and hover with and without extending, its
// widened hit area, and the arrow's fade, rise and turn.
TestCase {
    id: testCase
    name: "ExtendingButton"
    width: 200
    height: 100
    visible: true
    when: windowShown

    Component {
        id: buttonComponent
        ExtendingButton { x: 60; y: 30; text: "49-52" }
    }
    SignalSpy { id: clickedSpy; signalName: "clicked" }
    SignalSpy { id: enteredSpy; signalName: "entered" }

    property var button

    function init() {
        button = createTemporaryObject(buttonComponent, testCase)
        verify(button)
        clickedSpy.clear()
        clickedSpy.target = button
        enteredSpy.clear()
        enteredSpy.target = button
        mouseMove(testCase, 2, 2)
    }

    function label() { return button.children[0] }
    function arrow() { return button.children[1] }

    function test_clickFlipsExtendedThenSignals() {
        compare(button.width, label().paintedWidth)
        compare(button.height, 34)
        var seen = []
        button.clicked.connect(function() { seen.push(button.extended) })
        mouseClick(button, button.width / 2, 17)
        mouseClick(button, button.width / 2, 17)
        compare(seen, [true, false], "extended already flipped when clicked() comes")
    }

    function test_withoutExtendingNothingReacts() {
        button.extendingEnabled = false
        compare(button.enabled, true)
        mouseMove(button, button.width / 2, 17)
        compare(enteredSpy.count, 0, "no hover tracking")
        mouseClick(button, button.width / 2, 17)
        compare(button.extended, false)
        compare(clickedSpy.count, 0)
        wait(250)
        compare(arrow().opacity, 0)
        tryCompare(button, "opacity", Style.color.disabled, 2000, "looks disabled")
        button.externallyPressed = true
        compare(button.state, "disabled", "no pressed look")
    }

    function test_disablingExtendingKeepsExtended() {
        button.extended = true
        compare(clickedSpy.count, 0, "writing extended is no click")
        button.extendingEnabled = false
        compare(button.extended, true)
        tryCompare(arrow(), "opacity", 0, 1000)
    }

    // The hit and hover area reaches 6 px beyond the label on each side.
    function test_hitAreaWidenedBySixPixels_data() {
        return [
            { tag: "5 px left", x: -5, hit: true },
            { tag: "7 px left", x: -7, hit: false },
            { tag: "5 px right", x: 5, fromRight: true, hit: true },
            { tag: "8 px right", x: 8, fromRight: true, hit: false },
        ]
    }

    function test_hitAreaWidenedBySixPixels(data) {
        var x = data.fromRight ? button.width + data.x : data.x
        mouseMove(button, x, 17)
        compare(enteredSpy.count, data.hit ? 1 : 0, "hover")
        mouseClick(button, x, 17)
        compare(button.extended, data.hit)
        compare(clickedSpy.count, data.hit ? 1 : 0)
    }

    // Hover fades the arrow in over 200 ms while it rises 4 px onto the label's top.
    function test_arrowFadesInWhileRising() {
        var labelTop = label().y
        compare(arrow().opacity, 0)
        compare(arrow().y + arrow().height, labelTop + 4, "hidden: overlapping the label by 4 px")
        compare(arrow().rotation, 180, "points up")
        var start = Timing.clock(testCase)
        var half = Timing.recordFirst(arrow().opacityChanged, function() {
            return arrow().opacity >= 0.5
        }, start, function(r) { r.bottom = arrow().y + arrow().height; r.opacity = arrow().opacity })
        mouseMove(button, button.width / 2, 17)
        var shown = Timing.msUntil(testCase, function() { return arrow().opacity === 1 }, start, 2000)
        verify(shown >= 180, "over 200 ms: " + shown)
        fuzzyCompare(half.bottom, labelTop + 4 * (1 - half.opacity), 0.01)
        compare(arrow().y + arrow().height, labelTop, "on the label's top edge")
        compare(arrow().rotation, 180, "hovered but not extended: still up")
        mouseMove(testCase, 2, 2)
        tryCompare(arrow(), "opacity", 0, 2000)
    }

    // Extended: up while the pointer is elsewhere, down in 200 ms when it enters.
    function test_arrowTurnsDownOverAnExtendedButton() {
        button.extended = true
        tryCompare(arrow(), "opacity", 1, 2000)
        compare(arrow().rotation, 180)
        var start = Timing.clock(testCase)
        mouseMove(button, button.width / 2, 17)
        var down = Timing.msUntil(testCase, function() { return arrow().rotation === 0 }, start, 2000)
        verify(down >= 180, "turns in 200 ms: " + down)
        mouseMove(testCase, 2, 2)
        tryCompare(arrow(), "rotation", 180, 2000)
        compare(arrow().opacity, 1, "extended keeps it shown")
    }

    function test_pressedLook() {
        button.externallyPressed = true
        compare(button.pressed, true)
        compare(button.opacity, Style.color.pressed, "at once")
        button.externallyPressed = false
        compare(button.opacity, 1)
        mousePress(button, button.width / 2, 17)
        compare(button.opacity, Style.color.pressed)
        mouseRelease(button, button.width / 2, 17)
        compare(button.opacity, 1)
    }

    function test_disabledFades() {
        button.enabled = false
        verify(button.opacity > Style.color.disabled)
        tryCompare(button, "opacity", Style.color.disabled, 2000)
    }
}
