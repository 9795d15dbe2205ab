import QtQuick 2.5
import QtTest 1.1
import "qrc:/QuendaStyles"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "HeadsetPanel"
    width: 800
    height: 500
    visible: true
    when: windowShown

    Component {
        id: hostComponent
        PlayerHost { width: testCase.width; height: testCase.height }
    }

    property var host: null
    property var player: null
    property var item: null

    function init() {
        host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        player = host.player
        item = player.playItem
    }

    function panel() { return player.children[1] }
    function column() { return panel().children[0] }
    function part(i) { return column().children[i] }   // title, icon, subtitle, logo, action
    function playItAgain() { return part(4).children[0] }
    function transition() { return column().transitions[0] }

    // A 10 s clip in the headset view, at 2 s, with the base state settled.
    function enterHeadsetView() {
        item.source = "file:///clip.mp4"
        item.deviceFound = true
        item.duration = 10000
        item.elapsed = 2000
        item.loaded = true
        player.switchView()
        verify(panel().visible)
        tryCompare(transition(), "running", false, 2000)
        compare(column().state, "")
        item.calls = []
    }

    function test_endOfClipStateFollowsThePosition_data() {
        var oneFrame = 1000 / 30
        return [
            { tag: "nothing loaded yet", duration: 0, elapsed: 0, state: "end-of-clip" },
            { tag: "middle", duration: 10000, elapsed: 5000, state: "" },
            { tag: "one frame before the end", duration: 10000, elapsed: 10000 - oneFrame,
              state: "end-of-clip" },
            // The position is in whole milliseconds: the last frame's start, 9966.67, reads 9966.
            { tag: "the last frame's start in whole milliseconds", duration: 10000, elapsed: 9966,
              state: "end-of-clip" },
            { tag: "just before that", duration: 10000, elapsed: 9965, state: "" },
            { tag: "clip shorter than a frame", duration: 20, elapsed: 0, state: "end-of-clip" },
            // Played to the end: the position stops at the last picture's start, which a clip
            // whose sound outlasts its picture puts more than a frame before the duration.
            { tag: "the player reported the end", duration: 20000, elapsed: 19900, ended: true,
              state: "end-of-clip" },
            { tag: "the same position without that report", duration: 20000, elapsed: 19900,
              state: "" },
        ]
    }

    function test_endOfClipStateFollowsThePosition(data) {
        item.duration = data.duration
        item.elapsed = data.elapsed
        item.ended = data.ended === true
        compare(column().state, data.state)
    }

    function test_endOfClipTransitionLasts700ms() {
        enterHeadsetView()
        // On the animation clock, the one the transition runs on.
        var start = Timing.clock(testCase)
        item.elapsed = 10000
        compare(column().state, "end-of-clip")
        verify(transition().running)
        wait(350)
        // Midway: the icon has faded out, the logo and the button are on their way in. The wait
        // may last much longer on a busy machine; what counts is the transition's own time.
        if (start.ms > 300 && start.ms < 500) {
            compare(part(1).children[0].opacity, 0)
            verify(part(3).height > 1 && part(3).height < 150, "logo holder " + part(3).height)
            verify(playItAgain().opacity > 0 && playItAgain().opacity < 1)
        }
        tryCompare(transition(), "running", false, 2000)
        var took = start.ms
        // 700 ms; the upper bound leaves room for a busy machine.
        verify(took >= 650 && took < 1500, "took " + took + " ms")
        compare(part(1).height, 1)
        compare(part(3).height, 150)
        compare(part(3).children[0].opacity, 1)
        compare(part(4).height, 34)
        compare(playItAgain().opacity, 1)
        compare(playItAgain().anchors.topMargin, 0)
    }

    function test_earlierPositionReversesTheChange() {
        enterHeadsetView()
        item.elapsed = 10000
        tryCompare(transition(), "running", false, 2000)
        item.elapsed = 0
        compare(column().state, "")
        tryCompare(transition(), "running", false, 2000)
        compare(part(1).height, 100)
        compare(part(1).children[0].opacity, 1)
        compare(part(3).height, 1)
        compare(playItAgain().opacity, 0)
        compare(playItAgain().anchors.topMargin, 30)
    }

    function test_playItAgainRestartsAtTheEnd() {
        enterHeadsetView()
        // Played to its end: the report, with the position at the last frame's start.
        item.elapsed = 9966
        item.ended = true
        tryCompare(transition(), "running", false, 2000)
        compare(column().state, "end-of-clip")
        mouseClick(playItAgain())
        compare(item.calls.map(function(c) { return c.name }), ["seekTo", "resume"])
        compare(item.calls[0].arg, 0)
        compare(column().state, "")
    }

    function test_subtitleShowsTheShortcut_data() {
        return [
            { tag: "default", key: "H", text: "Use HMD button or press H to switch" },
            { tag: "lower case", key: "h", text: "Use HMD button or press H to switch" },
            { tag: "with modifier", key: "Ctrl+H", text: "Use HMD button or press CTRL+H to switch" },
        ]
    }

    function test_subtitleShowsTheShortcut(data) {
        host.shortcuts.hmdmode = data.key
        compare(part(2).text, data.text)
        compare(part(0).text, "Viewing in HMD mode")
        compare(part(0).font.capitalization, Font.AllUppercase)
    }

    function test_panelColourFollowsTheMirror() {
        host.mirrorHMD = true
        compare(panel().color, Qt.rgba(0, 0, 0, 0))
        host.mirrorHMD = false
        compare(panel().color, Style.color.activeMedium)
    }

    function test_visibleOnlyInTheHeadsetViewWithAClip() {
        verify(!panel().visible)
        enterHeadsetView()
        verify(panel().visible)
        item.loaded = false
        verify(!panel().visible)
    }
}
