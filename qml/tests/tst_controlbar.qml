import QtQuick 2.5
import QtTest 1.1
import VekTesting 1.0

TestCase {
    id: testCase
    name: "PlaybackControlBar"
    width: 1000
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
    property var bar: null

    function init() {
        host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        player = host.player
        item = player.playItem
        bar = player.playbackControl
    }

    function loadClip(duration) {
        item.source = "file:///clip.mp4"
        item.duration = duration
        item.loaded = true
        tryCompare(bar, "enabled", true, 1000)
        item.calls = []
    }

    // Children of the bar in declaration order.
    function stopButton() { return bar.children[0] }
    function playButton() { return bar.children[1] }
    function seeker() { return bar.children[2] }
    function loopButton() { return bar.children[3] }
    function hmdButton() { return bar.children[5] }
    function dotsRow() { return playButton().children[2] }

    function test_geometry() {
        compare(bar.height, 72)
        compare(bar.width, host.width)
        compare(bar.y, host.height - 72)
        compare(stopButton().x, 12)
        compare(playButton().x, 12 + 50 + 12)
        compare(seeker().x, 12 + 50 + 12 + 50)
        compare(seeker().x + seeker().width, loopButton().x + 4)
        compare(loopButton().x + loopButton().width, host.width - 290 - 16)
        compare(hmdButton().width, 100)
        compare(hmdButton().x + hmdButton().width, host.width - 15)
    }

    function test_timeTexts_data() {
        return [
            { tag: "nothing", ms: 0, text: "0:00:00" },
            { tag: "fractions are cut", ms: 65400, text: "0:01:05" },
            { tag: "hours", ms: 3725000, text: "1:02:05" },
            { tag: "hours past one digit", ms: 36000000, text: "10:00:00" },
            { tag: "just under a minute", ms: 59999, text: "0:00:59" },
        ]
    }

    function test_timeTexts(data) {
        item.duration = data.ms
        compare(bar.durationText, data.text)
        compare(bar.elapsedText, "0:00:00")
    }

    // The elapsed text is the slider's position times the clip length.
    function test_elapsedText_data() {
        return [
            { tag: "start", duration: 7200001, elapsed: 0, text: "0:00:00" },
            { tag: "middle", duration: 7200001, elapsed: 3600000, text: "1:00:00" },
            { tag: "last millisecond shows the end", duration: 60000, elapsed: 59999, text: "0:01:00" },
            { tag: "one millisecond clip", duration: 1, elapsed: 0, text: "0:00:00" },
        ]
    }

    function test_elapsedText(data) {
        item.duration = data.duration
        bar.setElapsed(data.elapsed)
        verify(!isNaN(seeker().value))
        compare(bar.elapsedText, data.text)
    }

    function test_setElapsed_data() {
        return [
            { tag: "nothing loaded", duration: 0, elapsed: 500, value: 0 },
            { tag: "start", duration: 10001, elapsed: 0, value: 0 },
            { tag: "middle", duration: 10001, elapsed: 5000, value: 0.5 },
            { tag: "last millisecond", duration: 10001, elapsed: 10000, value: 1 },
            { tag: "past the end", duration: 10001, elapsed: 20000, value: 1 },
            { tag: "one millisecond clip", duration: 1, elapsed: 0, value: 1 },
        ]
    }

    function test_setElapsed(data) {
        item.duration = data.duration
        bar.setElapsed(data.elapsed)
        compare(seeker().value, data.value)
        compare(bar.elapsed, data.value * data.duration)
    }

    function test_elapsedChangesReachTheBar() {
        item.duration = 10001
        item.elapsed = 2500
        compare(seeker().value, 0.25)
        compare(bar.elapsedText, "0:00:02")
    }

    function test_playPicture() {
        bar.paused = true
        compare(String(playButton().source), "qrc:/images/icon-play-50.png")
        bar.paused = false
        compare(String(playButton().source), "qrc:/images/icon-pause-50.png")
    }

    // Returns how long the empty ring was shown for a buffering of `bufferingMs`, on the
    // animation clock, the one its steps run on.
    function bufferingCycle(bufferingMs) {
        var start = Timing.clock(testCase)
        item.isBuffering = true
        compare(String(playButton().source), "qrc:/images/icon-empty-50.png")
        verify(dotsRow().visible)
        wait(bufferingMs)
        item.isBuffering = false
        tryVerify(function() { return String(playButton().source) !== "qrc:/images/icon-empty-50.png" },
                  3000)
        return start.ms
    }

    function test_shortBufferingShowsAFullCycle() {
        var shown = bufferingCycle(100)
        // Four 200 ms steps; the upper bound leaves room for a busy machine.
        verify(shown >= 790, "shown for " + shown + " ms")
        verify(shown < 2000, "shown for " + shown + " ms")
        verify(!dotsRow().visible)
        compare(String(playButton().source), "qrc:/images/icon-play-50.png")
    }

    // The steps come 200 ms apart; the deadlines are only for a cycle that never comes (a busy
    // machine may hold this thread past a step, and then the next cycle shows it).
    function test_dotsLightOneByOne() {
        item.isBuffering = true
        var row = dotsRow()
        compare(row.dotsAnimationState, 0)
        tryCompare(row, "dotsAnimationState", 1, 5000)
        tryCompare(row, "dotsAnimationState", 2, 5000)
        tryCompare(row, "dotsAnimationState", 3, 5000)
        tryCompare(row.children[2], "opacity", 1, 5000)
        tryCompare(row, "dotsAnimationState", 0, 5000)
        verify(row.visible, "keeps cycling while buffering")
        item.isBuffering = false
        tryCompare(row, "visible", false, 5000)
    }

    function test_bufferingAgainRestartsTheCycle() {
        var row = dotsRow()
        item.isBuffering = true
        tryCompare(row, "dotsAnimationState", 2, 1000)
        item.isBuffering = false
        item.isBuffering = true
        compare(row.dotsAnimationState, 0)
        item.isBuffering = false
        tryCompare(row, "visible", false, 1500)
    }

    function test_hidingRules_data() {
        return [
            { tag: "shown", hide: false, hmd: false, opacity: 1 },
            { tag: "hidden", hide: true, hmd: false, opacity: 0 },
            { tag: "headset view ignores hide", hide: true, hmd: true, opacity: 1 },
        ]
    }

    function test_hidingRules(data) {
        loadClip(10000)
        if (data.hmd) {
            item.deviceFound = true
            player.switchView()
        }
        // On the animation clock, the one the fade runs on.
        var start = Timing.clock(testCase)
        bar.hide = data.hide
        tryCompare(bar, "opacity", data.opacity, 1500)
        compare(bar.visible, data.opacity !== 0)
        if (data.opacity === 0)
            verify(start.ms >= 350, "fades over 400 ms: " + start.ms)
    }

    function test_hoveredHandleKeepsTheBar() {
        loadClip(10000)
        var s = seeker()
        var handle = s.children[3]
        var p = handle.mapToItem(host, handle.width / 2, handle.height / 2)
        mouseMove(host, p.x, p.y)
        tryCompare(s, "hovered", true, 1000)
        bar.hide = true
        wait(600)
        compare(bar.opacity, 1)
        mouseMove(host, p.x, p.y - 200)
        // The hover area wakes the bar while it is over the view; keep it hidden.
        bar.hide = true
        tryCompare(bar, "visible", false, 1500)
    }

    function test_dragKeepsTheBar() {
        loadClip(10000)
        var y = host.height - 36
        mousePress(host, 300, y)
        verify(bar.dragged)
        bar.hide = true
        wait(600)
        compare(bar.opacity, 1)
        mouseRelease(host, 300, y)
        mouseMove(host, 300, y - 200)
        bar.hide = true
        tryCompare(bar, "visible", false, 1500)
    }

    function headsetWarning() {
        for (var i = 0; i < player.data.length; ++i) {
            if (player.data[i] && player.data[i].sourceComponent !== undefined)
                return player.data[i]
        }
        return null
    }

    function test_headsetButton_data() {
        return [
            { tag: "no headset", device: false, source: "file:///a.mp4", warns: true },
            { tag: "headset, no file", device: true, source: "", warns: true },
            { tag: "headset and file", device: true, source: "file:///a.mp4", warns: false },
        ]
    }

    function test_headsetButton(data) {
        item.loaded = true
        tryCompare(bar, "enabled", true, 1000)
        item.source = data.source
        item.deviceFound = data.device
        item.calls = []
        var button = hmdButton()
        compare(button.enabled, !data.warns)
        mouseClick(button)
        var warning = headsetWarning()
        verify(warning)
        compare(warning.active, data.warns)
        compare(player.viewInHMD, !data.warns)
        compare(item.calls.length, data.warns ? 0 : 1)
        if (!data.warns)
            compare(button.toggled, true)
        warning.active = false
    }

    function test_disabledBarTakesNoClicks() {
        // Nothing loaded: the start screen shows and the bar is disabled.
        compare(bar.enabled, false)
        mouseClick(hmdButton())
        var warning = headsetWarning()
        compare(warning.active, false)
        mouseClick(stopButton())
        compare(item.calls.length, 0)
    }

    function test_loopButtonFlipsTheWindowSetting() {
        loadClip(10000)
        mouseClick(loopButton())
        compare(host.loopVideo, true)
        compare(String(loopButton().source), "qrc:/images/icon-loop-34-selected.png")
        mouseClick(loopButton())
        compare(host.loopVideo, false)
        compare(String(loopButton().source), "qrc:/images/icon-loop-34.png")
    }

    function test_seekerAndTimeHideButNotTheButtons() {
        bar.showSeekerAndTime = false
        verify(!seeker().visible)
        verify(!bar.children[4].visible)
        verify(stopButton().visible)
        verify(playButton().visible)
        verify(loopButton().visible)
        verify(hmdButton().visible)
    }

    function test_buttonsSignal() {
        loadClip(10000)
        item.elapsed = 4000
        item.isPlaying = true
        mouseClick(playButton())
        compare(item.calls.map(function(c) { return c.name }), ["pause"])
        mouseClick(stopButton())
        compare(item.calls.map(function(c) { return c.name }), ["pause", "pause", "seekTo"])
    }
}
