import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "Scrollbar"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component {
        id: areaComponent
        QuendaFlickable {
            id: area
            property real contentTall: 1000
            x: 20
            y: 20
            width: 200
            height: 100
            flickable.contentHeight: contentTall
            flickable.contentWidth: 200
            Rectangle { width: 200; height: area.contentTall; color: "#336699" }
            Rectangle { width: 100; height: 10; color: "#993366" }
        }
    }

    function make(props) {
        var a = createTemporaryObject(areaComponent, testCase, props || {})
        verify(a)
        return a
    }

    function bar(a) { return a.scrollbar.children[0] }

    // The pointer stays where the last case left it; a strip made under it would be hovered.
    function init() {
        mouseMove(testCase, 390, 390)
    }

    function test_declaredItemsMoveIntoTheContent() {
        var a = make()
        compare(a.flickable.contentItem.children.length, 2)
        compare(a.flickable.contentItem.children[0].height, 1000)
        compare(a.flickable.contentItem.children[1].height, 10, "declaration order kept")
    }

    function test_notNeededStaysHidden() {
        var a = make({ contentTall: 80 })
        verify(!a.scrollbar.scrollbarNeeded)
        verify(!a.scrollbar.visible)
        mouseMove(testCase, 247, 60)
        wait(20)
        compare(bar(a).width, 2, "an invisible strip takes no hover")
    }

    function test_barLengthAndPosition_data() {
        return [
            { tag: "300 view, 600 content, top", h: 300, c: 600, y: 0, len: 150, barY: 0 },
            { tag: "300 view, 600 content, bottom", h: 300, c: 600, y: 300, len: 150, barY: 150 },
            { tag: "minimum length, top", h: 100, c: 1000, y: 0, len: 30, barY: 0 },
            { tag: "minimum length, middle", h: 100, c: 1000, y: 450, len: 30, barY: 35 },
            { tag: "minimum length, bottom", h: 100, c: 1000, y: 900, len: 30, barY: 70 },
        ]
    }

    function test_barLengthAndPosition(data) {
        var a = make({ height: data.h, contentTall: data.c })
        a.flickable.contentY = data.y
        fuzzyCompare(bar(a).height, data.len, 1e-6)
        fuzzyCompare(bar(a).y, data.barY, 1e-6)
        // The strip stands 21 to 33 px right of the view.
        compare(a.scrollbar.x, 200 + 21)
        compare(a.scrollbar.width, 12)
    }

    function test_drag_data() {
        return [
            { tag: "by the bar's travel", count: true, start: 0, dy: 7, end: 100 },
            { tag: "by the view height", count: false, start: 0, dy: 7, end: 70 },
            { tag: "never above the top", count: true, start: 50, dy: -20, end: 0 },
            { tag: "never below the bottom", count: true, start: 850, dy: 20, end: 900 },
        ]
    }

    function test_drag(data) {
        var a = make()
        a.scrollbar.countScrollbarToHeight = data.count
        a.flickable.contentY = data.start
        verify(a.scrollbar.visible)
        var strip = a.scrollbar
        var y0 = bar(a).y + 10
        mouseMove(strip, 6, y0)
        mousePress(strip, 6, y0)
        verify(!a.flickable.interactive, "the view stops flicking while the bar is dragged")
        mouseMove(strip, 6, y0 + data.dy, 0, Qt.LeftButton)
        fuzzyCompare(a.flickable.contentY, data.end, 1e-6)
        mouseRelease(strip, 6, y0 + data.dy)
        verify(a.flickable.interactive)
    }

    function test_pressBesideTheBarDoesNotDrag() {
        var a = make()
        var strip = a.scrollbar
        // An earlier drag leaves its start values behind.
        mouseMove(strip, 6, 10)
        mousePress(strip, 6, 10)
        mouseMove(strip, 6, 20, 0, Qt.LeftButton)
        mouseRelease(strip, 6, 20)
        a.flickable.contentY = 0
        mouseMove(testCase, 390, 390)
        wait(250)
        mouseMove(strip, 1, 10)
        mousePress(strip, 1, 10)
        mouseMove(strip, 1, 40, 0, Qt.LeftButton)
        compare(a.flickable.contentY, 0)
        mouseRelease(strip, 1, 40)
    }

    // The bar stays fully shown for 2000 ms after the latest movement, then fades over 500 ms.
    // Times are read on the animation clock, the one the hide timer and the fade run on: a wait
    // may last much longer on a busy machine, so the first frame that dims the bar is recorded.
    function test_fadeTimings() {
        var a = make()
        var clock = Timing.clock(testCase)
        a.flickable.contentY = 10
        compare(a.scrollbar.opacity, 1, "shown at once")
        var dims = Timing.recordFirst(a.scrollbar.opacityChanged, function() {
            return a.scrollbar.opacity < 1
        }, clock)
        wait(1700)
        verify(dims.ms < 0 || dims.ms >= 1990, "still fully shown before 2000 ms: dims from " + dims.ms)
        var movedAt = clock.ms
        a.flickable.contentY = 20
        var dimsAgain = Timing.recordFirst(a.scrollbar.opacityChanged, function() {
            return a.scrollbar.opacity < 1
        }, clock)
        tryVerify(function() { return a.scrollbar.opacity < 1 && a.scrollbar.opacity > 0 }, 4000,
                  "fading")
        verify(dimsAgain.ms - movedAt >= 1990,
               "each movement pushes the fade out: dims " + (dimsAgain.ms - movedAt) + " ms after it")
        a.flickable.contentY = 30
        compare(a.scrollbar.opacity, 1, "a movement during the fade shows it fully")
        a.scrollbar.hideScrollbar()
        compare(a.scrollbar.opacity, 0, "hiding is immediate")
        verify(!a.scrollbar.visible)
    }

    function test_hiddenAfter2000PlusA500msFade() {
        var a = make()
        // On the animation clock, the one the hide timer and the fade run on.
        var started = Timing.clock(testCase)
        a.scrollbar.showScrollbar()
        tryCompare(a.scrollbar, "opacity", 0, 4000)
        var took = started.ms
        // 2000 ms shown, then 500 ms of fade. Polling adds up to 50 ms, and the eased fade comes
        // within the comparison's tolerance of 0 shortly before its end. Without the fade it
        // would be over by 2050.
        verify(took >= 2250 && took < 3200, "hidden after " + took + " ms")
        // The fuzzy comparison can pass a frame before the fade's last step sets exactly 0.
        tryCompare(a.scrollbar, "visible", false, 500)
    }

    function test_hoverWidensAndHoldsTheBar() {
        var a = make()
        a.flickable.contentY = 10
        mouseMove(a.scrollbar, 6, bar(a).y + 10)
        tryCompare(bar(a), "width", 8, 1000)
        compare(bar(a).radius, 3)
        mousePress(a.scrollbar, 6, bar(a).y + 10)
        // Held: leaving the strip neither narrows the bar nor lets the timer hide it.
        mouseMove(testCase, 390, 390, 0, Qt.LeftButton)
        wait(2300)
        compare(bar(a).width, 8)
        compare(a.scrollbar.opacity, 1)
        mouseRelease(testCase, 390, 390)
        tryCompare(bar(a), "width", 2, 1000)
        compare(a.scrollbar.opacity, 1, "release shows the bar again")
    }

    function test_clipsWhenPulledPastAnEnd() {
        var a = make()
        a.flickable.contentY = 0
        verify(!a.scrollbar.clip)
        a.flickable.contentY = -20
        verify(a.scrollbar.clip)
        a.flickable.contentY = 920
        verify(a.scrollbar.clip)
        a.flickable.contentY = 900
        verify(!a.scrollbar.clip)
    }
}
