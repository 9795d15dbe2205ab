import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: testCase
    name: "PlayerScreen"
    width: 1000
    height: 400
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

    // A clip of `duration` ms loaded at `elapsed`, the start screen faded out.
    function loadClip(duration, elapsed, playing) {
        item.source = "file:///clip.mp4"
        item.duration = duration
        item.elapsed = elapsed
        item.isPlaying = playing
        item.isPaused = !playing
        item.loaded = true
        tryCompare(player.playbackControl, "enabled", true, 1000)
        item.calls = []
    }

    function callNames() {
        return item.calls.map(function(c) { return c.name })
    }

    function viewContainer() { return player.children[0] }

    function test_itemPlacement_data() {
        return [
            { tag: "wide 1000 x 400", w: 1000, h: 400, iw: 1000, ih: 500, x: 0, y: -50 },
            { tag: "narrow 600 x 400", w: 600, h: 400, iw: 800, ih: 400, x: -100, y: 0 },
            { tag: "exactly 2:1", w: 800, h: 400, iw: 800, ih: 400, x: 0, y: 0 },
        ]
    }

    function test_itemPlacement(data) {
        host.width = data.w
        host.height = data.h
        compare(item.width, data.iw)
        compare(item.height, data.ih)
        compare(item.x, data.x)
        compare(item.y, data.y)
    }

    function test_seekKeys_data() {
        var oneFrame = 1000 / 30
        return [
            // A clip shorter than a frame: the last frame starts at 0, never before.
            { tag: "Down in a clip shorter than a frame", key: Qt.Key_Down, duration: 20,
              elapsed: 10, seek: 0 },
            { tag: "Up in a clip shorter than a frame", key: Qt.Key_Up, duration: 20,
              elapsed: 10, seek: 0 },
            { tag: "Up at 2 s", key: Qt.Key_Up, elapsed: 2000, seek: 3000 },
            // The last frame's start in whole milliseconds, as the player counts picture times.
            { tag: "Up near the end stops a frame before it", key: Qt.Key_Up, elapsed: 9990,
              seek: 9966 },
            { tag: "Down at 0.5 s", key: Qt.Key_Down, elapsed: 500, seek: 0 },
            // A picture's start in whole milliseconds, a second on: whole milliseconds again.
            { tag: "Up from a picture at a fraction", key: Qt.Key_Up, elapsed: 4966, seek: 5966 },
            { tag: "Down from a picture at a fraction", key: Qt.Key_Down, elapsed: 4966,
              seek: 3966 },
            // One frame is the player's step to the neighbouring picture, also at the ends
            // (where it stays put).
            { tag: "Left at 0", key: Qt.Key_Left, elapsed: 0, step: -1 },
            { tag: "Right at 0", key: Qt.Key_Right, elapsed: 0, step: 1 },
            { tag: "Left at 1 s", key: Qt.Key_Left, elapsed: 1000, step: -1 },
            // The clip's own frames: a second is 60 of them, and the last starts 16.67 ms
            // before the end (9983.33 ms).
            { tag: "Up at 2 s at 60 fps", key: Qt.Key_Up, fps: 60, elapsed: 2000, seek: 3000 },
            { tag: "Up near the end at 60 fps", key: Qt.Key_Up, fps: 60, elapsed: 9990,
              seek: 9983 },
            { tag: "Down at 2 s at 25 fps", key: Qt.Key_Down, fps: 25, elapsed: 2000, seek: 1000 },
        ]
    }

    function test_seekKeys(data) {
        item.fps = data.fps === undefined ? 30 : data.fps
        loadClip(data.duration === undefined ? 10000 : data.duration, data.elapsed, true)
        viewContainer().forceActiveFocus()
        keyClick(data.key)
        if (data.step !== undefined) {
            compare(callNames(), ["stepFrames"])
            compare(item.calls[0].arg, data.step)
            return
        }
        compare(callNames(), ["seekTo"])
        compare(item.calls[0].arg, data.seek)
    }

    function test_seekStepRecordsPausedStateUnlessBuffering() {
        loadClip(10000, 2000, false)
        viewContainer().forceActiveFocus()
        player.playbackControl.pausedBeforeDragging = false
        keyClick(Qt.Key_Up)
        compare(player.playbackControl.pausedBeforeDragging, true)
        item.isBuffering = true
        item.isPaused = false
        keyClick(Qt.Key_Up)
        compare(player.playbackControl.pausedBeforeDragging, true, "kept while buffering")
    }

    function test_spacePausesAndResumes() {
        loadClip(10000, 2000, true)
        viewContainer().forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(callNames(), ["pause"])
        keyClick(Qt.Key_Space)
        compare(callNames(), ["pause", "resume"])
        compare(item.isPlaying, true)
    }

    // The player buffers while it carries out a seek asked for during playback (playing false)
    // and would play on once the picture is there: a press then pauses, and the next resumes.
    function test_spaceDuringASeekThatPlaysOnPauses() {
        loadClip(10000, 2000, true)
        viewContainer().forceActiveFocus()
        item.isPlaying = false
        item.isBuffering = true
        item.resumesAfterSeek = true
        keyClick(Qt.Key_Space)
        compare(callNames(), ["pause"])
        compare(item.resumesAfterSeek, false)
        keyClick(Qt.Key_Space)
        compare(callNames(), ["pause", "resume"])
    }

    function test_spaceAtTheEndRestarts_data() {
        return [
            { tag: "within the last frame", elapsed: 9970 },
            // Stepped onto the last frame (9966.67 ms at 30 fps), its start cut to whole ms.
            { tag: "on the last frame", elapsed: 9966 },
            { tag: "at the end", elapsed: 10000 },
            // Played to its end, the position stops at the last frame's start.
            { tag: "the player reported the end", elapsed: 9966, ended: true },
        ]
    }

    function test_spaceAtTheEndRestarts(data) {
        loadClip(10000, data.elapsed, false)
        item.ended = data.ended === true
        viewContainer().forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(callNames(), ["seekTo", "resume"])
        compare(item.calls[0].arg, 0)
    }

    function test_dragTurnsTheView() {
        loadClip(10000, 0, true)
        mousePress(host, 300, 200)
        mouseMove(host, 350, 210)
        mouseMove(host, 400, 240)
        mouseRelease(host, 400, 240)
        fuzzyCompare(item.yaw, 15, 1e-9)
        fuzzyCompare(item.pitch, 6, 1e-9)
    }

    function test_centerViewResetsYawAndPitch() {
        loadClip(10000, 0, true)
        item.yaw = 33
        item.pitch = -12
        player.centerHmd()
        compare(callNames(), ["centerHmd"])
        compare(item.yaw, 0)
        compare(item.pitch, 0)
    }

    function loadingErrorDialogs() {
        var found = []
        for (var i = 0; i < player.data.length; ++i) {
            var o = player.data[i]
            if (o && o.informativeText !== undefined)
                found.push(o)
        }
        return found
    }

    function test_statusMessageShowsTheUnsupportedFormatDialogOnce() {
        item.statusMessage("Error in loading: file:///broken.mp4")
        var dialogs = loadingErrorDialogs()
        compare(dialogs.length, 1)
        var dialog = dialogs[0]
        tryCompare(dialog, "visible", true, 1000)
        compare(dialog.text, "The file format you tried to open is not supported.")
        compare(dialog.icon, dialog.warningIcon)
        compare(dialog.modality, Qt.ApplicationModal)
        compare(dialog._buttons.length, 1)
        compare(dialog._buttons[0].label, "Close")
        compare(dialog._buttons[0].type, dialog.rejectButton)
        item.statusMessage("Error in loading file")
        compare(loadingErrorDialogs().length, 1, "the same dialog is shown again")
        verify(dialog.visible)
        dialog.close()
    }

    function test_dialogSaysWhatTheVideoItemKnows() {
        item.errorText = "The file /clips/fifo.mp4 is not a regular file."
        item.statusMessage("Error in loading: file:///clips/fifo.mp4")
        var dialog = loadingErrorDialogs()[0]
        tryCompare(dialog, "visible", true, 1000)
        compare(dialog.text, "The file /clips/fifo.mp4 is not a regular file.")
        dialog.close()
        item.errorText = ""
        compare(dialog.text, "The file format you tried to open is not supported.")
    }

    function test_switchView_data() {
        return [
            { tag: "no clip", source: "", device: true, inHmd: false, calls: [] },
            { tag: "no headset", source: "file:///a.mp4", device: false, inHmd: false, calls: [] },
            { tag: "clip and headset", source: "file:///a.mp4", device: true, inHmd: true,
              calls: ["enableHmd"] },
        ]
    }

    function test_switchView(data) {
        item.source = data.source
        item.deviceFound = data.device
        item.calls = []
        player.playbackControl.hide = true
        player.switchView()
        compare(player.viewInHMD, data.inHmd)
        compare(callNames(), data.calls)
        if (data.inHmd)
            compare(player.playbackControl.hide, false, "entering the headset view shows the bar")
    }

    function test_leavingTheHeadsetViewNeedsNoHeadset() {
        item.source = "file:///a.mp4"
        item.deviceFound = true
        player.switchView()
        item.deviceFound = false
        item.calls = []
        player.switchView()
        compare(player.viewInHMD, false)
        compare(callNames(), ["disableHmd"])
    }

    function test_startScreenFollowsLoadAndHeadsetView() {
        var start = player.children[2]
        compare(start.opacity, 1)
        verify(start.visible)
        compare(player.playbackControl.enabled, false)
        item.loaded = true
        tryCompare(start, "visible", false, 1000)
        compare(player.playbackControl.enabled, true)
        item.loaded = false
        tryCompare(start, "opacity", 1, 1000)
        item.source = "file:///a.mp4"
        item.deviceFound = true
        player.switchView()
        tryCompare(start, "visible", false, 1000)
    }

    function test_startScreenLayoutAt800x480() {
        host.width = 800
        host.height = 480
        var start = player.children[2]
        compare(start.width, 800)
        compare(start.height, 480 - 72)
        var column = start.children[0]
        compare(column.height, 30 + 65 + 34)
        // Centred 32 px below the middle of the 408 px area (centre anchors land on whole pixels).
        fuzzyCompare(column.y, 204 + 32 - 64.5, 0.5)
        var image = column.children[0]
        compare(image.width, 290)
        compare(image.x, (800 - 290) / 2)
        fuzzyCompare(column.y + column.children[2].y, 266.5, 0.5)
        compare(column.children[2].text, "OPEN FILE")
        compare(column.children[2].isOverlay, true)
    }

    function test_startScreenButtonOpensTheFileDialog() {
        waitForRendering(host)
        // 1000 x 328 above the bar: the button's top at 164 + 32 - 64.5 + 95.
        mouseClick(host, 500, 164 + 32 - 64.5 + 95 + 17)
        compare(host.fileDialog.openCount, 1)
    }

    function test_hoverShowsAndHidesTheBar() {
        loadClip(10000, 0, true)
        var bar = player.playbackControl
        mouseMove(host, 500, 100)
        compare(bar.hide, false)
        mouseMove(host, 500, -50)
        wait(200)
        compare(bar.hide, false, "not before 500 ms")
        tryCompare(bar, "hide", true, 1000)
        // Hidden: only the strip along the bottom wakes it.
        mouseMove(host, 500, 100)
        compare(bar.hide, true)
        mouseMove(host, 500, 380)
        compare(bar.hide, false)
    }

    function test_startScreenComesBackWithItsBarAfterAFailedOpen() {
        // The bar hid while the clip played; the next file fails to open and the clip is
        // unloaded: the start screen comes back as on the first start, with its bar.
        loadClip(10000, 0, true)
        var bar = player.playbackControl
        mouseMove(host, 500, 100)
        mouseMove(host, 500, -50)
        tryCompare(bar, "hide", true, 1000)
        tryCompare(bar, "visible", false, 1000)
        item.loaded = false
        item.statusMessage("Error in loading: file:///broken.mp4")
        compare(bar.hide, false)
        tryCompare(bar, "opacity", 1, 1000)
        verify(bar.visible)
        compare(bar.enabled, false)
        tryCompare(player.children[2], "opacity", 1, 1000)
    }

    function test_barStaysInTheHeadsetView() {
        loadClip(10000, 0, true)
        item.deviceFound = true
        player.switchView()
        var bar = player.playbackControl
        mouseMove(host, 500, 100)
        mouseMove(host, 500, -50)
        wait(700)
        compare(bar.hide, false)
        compare(bar.opacity, 1)
    }

    function test_barBindingsInTheHeadsetView_data() {
        return [
            { tag: "mirrored", mirror: true, alpha: 0.7, seeker: true },
            { tag: "not mirrored", mirror: false, alpha: 0.1, seeker: false },
        ]
    }

    function test_barBindingsInTheHeadsetView(data) {
        loadClip(10000, 0, true)
        item.deviceFound = true
        host.mirrorHMD = data.mirror
        var bar = player.playbackControl
        fuzzyCompare(bar.color.a, 0.7, 0.01)
        compare(bar.showSeekerAndTime, true)
        player.switchView()
        fuzzyCompare(bar.color.a, data.alpha, 0.01)
        compare(bar.showSeekerAndTime, data.seeker)
    }

    function test_stopPausesAtTheStart() {
        loadClip(10000, 4000, true)
        player.playbackControl.stopClicked()
        compare(callNames(), ["pause", "seekTo"])
        compare(item.calls[1].arg, 0)
        compare(item.loaded, true)
    }

    function test_changePosition_data() {
        var last = 10000 - 1000 / 30
        return [
            { tag: "half", pos: 0.5, elapsed: 0, seek: Math.round(0.5 * last) },
            { tag: "end", pos: 1, elapsed: 0, seek: Math.round(last) },
            { tag: "where it is", pos: 0, elapsed: 0, seek: undefined },
        ]
    }

    function test_changePosition(data) {
        loadClip(10000, data.elapsed, true)
        player.playbackControl.changePosition(data.pos)
        if (data.seek === undefined) {
            compare(item.calls.length, 0)
            return
        }
        compare(callNames(), ["seekTo"])
        compare(item.calls[0].arg, data.seek)
    }

    function test_seekDragResumesOnlyAPlayingClip_data() {
        return [
            { tag: "playing before", playing: true, resumes: true },
            { tag: "paused before", playing: false, resumes: false },
        ]
    }

    function test_seekDragResumesOnlyAPlayingClip(data) {
        loadClip(10000, 0, data.playing)
        var bar = player.playbackControl
        // The slider runs between the play button and the loop button, at the bar's middle.
        var y = host.height - 36
        mousePress(host, 300, y)
        verify(bar.dragged)
        compare(bar.pausedBeforeDragging, !data.playing)
        // The player pauses while it seeks.
        item.isPlaying = false
        item.isPaused = true
        item.calls = []
        mouseRelease(host, 300, y)
        verify(!bar.dragged)
        compare(callNames().indexOf("resume") >= 0, data.resumes)
    }

    function test_muteAndLoopFollowTheWindow() {
        host.muteAudio = true
        host.loopVideo = true
        compare(item.mute, true)
        compare(item.loop, true)
        host.muteAudio = false
        compare(item.mute, false)
    }
}
