import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

// The collapsible group header: opening and closing with and without content, its heights
// and animation, the status text and bar and their colours.
TestCase {
    id: testCase
    name: "QuendaGroupHeader"
    width: 300
    height: 400
    visible: true
    when: windowShown

    Item { id: panel; width: 240; height: 400 }

    Component {
        id: withContent
        QuendaGroupHeader {
            label: "Exposure"
            Rectangle { width: 100; height: 50; color: "red" }
        }
    }
    Component { id: empty; QuendaGroupHeader { label: "Empty" } }

    function make(component, props) {
        var header = createTemporaryObject(component, panel, props || {})
        verify(header)
        return header
    }

    function headerContainer(h) { return h.children[0] }
    function arrow(h) { return headerContainer(h).children[1] }
    function title(h) { return headerContainer(h).children[2] }
    function indicator(h) { return headerContainer(h).children[3] }
    function statusLabel(h) { return headerContainer(h).children[4] }
    function statusText(h) { return statusLabel(h).children[0].children[0].children[1] }
    function container(h) { return h.children[1] }

    // Every opacity of the content on its way between 0 and 1, with the animation clock's time.
    function watchFade(h, clock) {
        var watch = { samples: [], on: true }
        container(h).opacityChanged.connect(function() {
            var opacity = container(h).opacity
            if (watch.on && opacity > 0 && opacity < 1)
                watch.samples.push({ ms: clock.ms, opacity: opacity })
        })
        return watch
    }

    // The fade runs linearly over 150 ms from `beginMs` on the animation clock: each opacity
    // seen on the way lies on that line, however few frames a busy machine draws. Ends the watch.
    function verifyFade(watch, beginMs, from, to, what) {
        watch.on = false
        for (var i = 0; i < watch.samples.length; ++i) {
            var s = watch.samples[i]
            var expected = from + (to - from) * (s.ms - beginMs) / 150
            verify(Math.abs(s.opacity - expected) < 0.05,
                   what + ": opacity " + s.opacity + " at " + s.ms + " ms")
        }
    }

    function test_withoutContentItIsNotInteractive() {
        var h = make(empty)
        compare(h.interactive, false)
        compare(arrow(h).visible, false)
        mouseClick(h, 120, 15)
        wait(400)
        compare(h.isOpen, false)
        compare(h.height, 30)
        h.isOpen = true
        tryCompare(h, "height", 64, 2000, "30 and the margins 4 + 30 of an empty container")
    }

    function test_disabledHeaderIsNotInteractive() {
        var h = make(withContent, { enabled: false })
        compare(h.interactive, false)
        mouseClick(h, 120, 15)
        wait(100)
        compare(h.isOpen, false)
    }

    // A click opens: the height grows over 300 ms and the content fades in over the second half.
    // Times are read on the animation clock (Timing.clock), the one the animation runs on.
    function test_clickOpensAndClosesWithTheAnimation() {
        var h = make(withContent)
        compare(h.interactive, true)
        compare(arrow(h).visible, true)
        compare(h.width, 240)
        compare(h.height, 30)
        compare(container(h).visible, false)
        verify(String(arrow(h).source).indexOf("icon-groupheader-closed") >= 0)

        var clock = Timing.clock(testCase)
        var fadingIn = watchFade(h, clock)
        mouseClick(h, 120, 15)
        compare(h.isOpen, true)
        compare(container(h).visible, true, "shown at once")
        // Watched from here: the state change wrote the end value for an instant before the
        // transition started from 0. The first frame that shows the content at all may, on a
        // busy machine, be one past the whole fade.
        var faded = Timing.recordFirst(container(h).opacityChanged, function() {
            return container(h).opacity > 0
        }, clock, function(r) { r.height = h.height })
        var shown = Timing.recordFirst(container(h).opacityChanged, function() {
            return container(h).opacity === 1
        }, clock)
        wait(50)
        if (clock.ms < 140)
            compare(container(h).opacity, 0, "not yet fading")
        verify(String(arrow(h).source).indexOf("icon-groupheader-open") >= 0)
        var opened = Timing.msUntil(testCase, function() { return h.height === 30 + 4 + 50 + 30 },
                                    clock, 3000)
        verify(opened >= 280, "opens over 300 ms: " + opened)
        verify(faded.ms >= 140, "content fades in during the second half: " + faded.ms)
        verify(faded.height > 40, "after the height has grown: " + faded.height)
        verifyFade(fadingIn, 150, 0, 1, "fades in during the second half")
        tryCompare(container(h), "opacity", 1, 2000)
        verify(shown.ms >= 280, "fully shown as the opening ends: " + shown.ms)
        tryCompare(h, "clip", false, 1000)
        compare(String(title(h).color), String(Style.color.foregroundBrightT), "title colour")

        // Closing, the content fades out over the first 150 ms.
        clock = Timing.clock(testCase)
        var fadingOut = watchFade(h, clock)
        mouseClick(h, 120, 15)
        compare(h.isOpen, false)
        compare(h.clip, true, "clips while closing")
        var gone = Timing.msUntil(testCase, function() { return container(h).opacity === 0 },
                                  clock, 2000)
        verify(gone >= 130, "fades out over 150 ms, not at once: " + gone)
        verifyFade(fadingOut, 0, 1, 0, "fades out during the first half")
        compare(container(h).visible, true, "still shown until the end")
        tryCompare(h, "height", 30, 2000)
        tryCompare(container(h), "visible", false, 1000)
        compare(h.clip, false)
        compare(String(title(h).color), String(Style.color.foregroundT), "title colour back")
    }

    function test_indicatorReplacesTheStatusText() {
        var h = make(withContent, { statusText: "On" })
        compare(indicator(h).visible, false)
        compare(statusLabel(h).visible, true)
        h.hasIndicator = true
        compare(indicator(h).visible, true)
        compare(statusLabel(h).visible, false)
        compare([indicator(h).width, indicator(h).height], [20, 2])
        compare(indicator(h).x + indicator(h).width, 240, "at the right")
        compare(indicator(h).y, 1, "under the separator")
    }

    function test_colours_data() {
        return [
            { tag: "normal", mode: 0, color: Style.color.foregroundMedium },
            { tag: "active", mode: 1, color: Style.color.activeBright },
            { tag: "attention", mode: 2, color: Style.color.attentionBright },
            { tag: "remote", mode: 3, color: Style.color.remoteBright },
            { tag: "warning", mode: 4, color: Style.color.warning },
        ]
    }

    function test_colours(data) {
        var h = make(withContent)
        verify(Qt.colorEqual(h.modeColor(data.mode), data.color))
        verify(h.modeColor(5) === undefined)
        compare(String(h.indicatorColor(2)), "#e0e020")
        verify(Qt.colorEqual(h.indicatorColor(0), Style.color.active))
        verify(Qt.colorEqual(h.indicatorColor(1), Style.color.attention))
        h.indicatorMode = 2
        verify(Qt.colorEqual(indicator(h).color, "#e0e020"))
    }

    // The status label ends with both new values, whichever handler told it last.
    function test_updateStatusEndsWithTheNewModeAndText() {
        var h = make(withContent, { statusText: "Off" })
        tryCompare(statusText(h), "text", "Off", 2000)
        h.updateStatus(h.warningMode, "Low")
        compare(h.mode, 4)
        compare(h.statusText, "Low")
        tryVerify(function() {
            return statusText(h).text === "Low"
                && Qt.colorEqual(statusText(h).color, Style.color.warning)
                && statusLabel(h).pendingStatusText === ""
        }, 3000)
        h.mode = h.activeMode
        tryVerify(function() {
            return Qt.colorEqual(statusText(h).color, Style.color.activeBright)
        }, 3000)
        compare(statusText(h).text, "Low")
    }

    function test_titleInCapitals() {
        var h = make(withContent)
        compare(title(h).font.capitalization, Font.AllUppercase)
        compare(title(h).text, "Exposure")
        compare(title(h).font.pixelSize, 8)
        h.headerTitleObjectName = "title"
        compare(title(h).objectName, "title")
    }
}
