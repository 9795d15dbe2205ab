import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: testCase
    name: "MidiTimeCode"
    width: 800
    height: 400
    visible: true
    when: windowShown

    Component {
        id: hostComponent
        PlayerHost { width: testCase.width; height: testCase.height }
    }

    property var host: null
    property var item: null

    function init() {
        host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        item = host.player.playItem
        item.duration = 4 * 3600 * 1000
    }

    // 1 h 2 min 5.5 s
    readonly property real e: 3725500

    function test_signals_data() {
        return [
            { tag: "pause", send: function(m) { m.pause() }, name: "pause" },
            { tag: "play", send: function(m) { m.play() }, name: "resume" },
            { tag: "stop keeps the position", send: function(m) { m.stop() }, name: "pause" },
            { tag: "forward", send: function(m) { m.forward() }, name: "seekTo", arg: e + 10000 },
            { tag: "locate", send: function(m) { m.locate(0, 1, 2, 15) }, name: "seekTo", arg: 62500 },
            { tag: "locate ignores the position", send: function(m) { m.locate(2, 0, 0, 0) },
              name: "seekTo", arg: 7200000 },
            { tag: "nudge", send: function(m) { m.nudge(-5) }, name: "seekTo", arg: e - 5000 },
            { tag: "setMinute drops the hours", send: function(m) { m.setMinute(10) },
              name: "seekTo", arg: 605500 },
            { tag: "setSecond keeps the minutes", send: function(m) { m.setSecond(7) },
              name: "seekTo", arg: 3727500 },
            { tag: "setFrame drops the milliseconds", send: function(m) { m.setFrame(15) },
              name: "seekTo", arg: 3725500 },
            { tag: "setFrame zero", send: function(m) { m.setFrame(0) }, name: "seekTo", arg: 3725000 },
        ]
    }

    function test_signals(data) {
        host.enableMidiMTC = true
        item.elapsed = e
        item.calls = []
        data.send(host.midi)
        compare(item.calls.length, 1)
        compare(item.calls[0].name, data.name)
        if (data.arg !== undefined)
            fuzzyCompare(item.calls[0].arg, data.arg, 1e-6)
        if (data.name !== "seekTo")
            compare(item.elapsed, e)
    }

    function test_switchedOffReachesNothing() {
        item.elapsed = e
        item.calls = []
        host.midi.locate(0, 1, 2, 15)
        host.midi.play()
        compare(item.calls.length, 0)
        host.enableMidiMTC = true
        host.midi.play()
        host.enableMidiMTC = false
        host.midi.pause()
        compare(item.calls.map(function(c) { return c.name }), ["resume"])
    }

    function test_nudgeBackPastTheStartStopsAtTheStart() {
        host.enableMidiMTC = true
        item.elapsed = 2000
        item.calls = []
        host.midi.nudge(-5)
        compare(item.calls[0].arg, 0)
    }

    function test_forwardNearTheEndLandsAtTheEnd() {
        host.enableMidiMTC = true
        item.duration = 60000
        item.elapsed = 55000
        host.midi.forward()
        compare(item.elapsed, 60000)
    }
}
