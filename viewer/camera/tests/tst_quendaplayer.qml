import QtQuick 2.5
import QtTest 1.1
import QtQuick.Window 2.2
import QuendaView 1.0
import "qrc:/"
import "fixtures"
import "../../controls/tests/item_search.js" as ItemSearch
import VekTesting 1.0

// The 360-degree player inside the camera view's host: the square view in the window, looking
// around by dragging, moving the view to the headset and back, the headset's overlay picture,
// the device's forwarded signals with the laptop lid, and the disabled player.
TestCase {
    id: testCase
    name: "QuendaPlayer"
    width: 800
    height: 800
    visible: true
    when: windowShown

    Component { id: hostComponent; CameraHost { width: 800; height: 800 } }
    Component { id: containerComponent; Rectangle { color: "#2040C0" } }
    Component { id: deviceComponent; OVRDevice {} }
    Component { id: lidlessDeviceComponent; OVRDeviceWithoutLid {} }
    Component { id: spyComponent; SignalSpy {} }

    property var host
    property var container
    property var player

    // A player filling a container of the given size, as the camera view makes it.
    function makePlayer(width, height, props) {
        host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        container = createTemporaryObject(containerComponent, host, { width: width, height: height })
        player = host.fixtureCreate("qrc:/QuendaPlayer.qml", props || {}, container)
        verify(player)
        player.anchors.fill = container
        CallLog.clear()
        return player
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // The player's own items (the view's container, the headset window's container) are found
    // through the view's parent.
    function viewParent() { return player.quendaView.parent }

    function test_windowViewCoversTheContainer_data() {
        return [
            { tag: "landscape", width: 1600, height: 900, side: 1600 },
            { tag: "portrait", width: 500, height: 700, side: 700 },
        ]
    }

    // A centred square as large as the longer side; the player clips what overflows.
    function test_windowViewCoversTheContainer(data) {
        makePlayer(data.width, data.height)
        var view = player.quendaView
        compare(view.width, data.side)
        compare(view.height, data.side)
        var topLeft = view.mapToItem(player, 0, 0)
        compare(topLeft.x, (data.width - data.side) / 2)
        compare(topLeft.y, (data.height - data.side) / 2)
        verify(player.clip)
        verify(view.preview)
        compare(view.overlayDisparity, 30)
    }

    // What the player hands its view: source, device, head tracking, and the turned-over view
    // of a rig hanging upside down.
    function test_viewSettings() {
        var source = { name: "rig" }
        makePlayer(400, 300, { provider: source, headTrackingEnabled: true })
        var view = player.quendaView
        compare(view.quendaProvider, source)
        verify(player.ovrDevice, "the player's own device")
        compare(view.ovr, player.ovrDevice)
        verify(view.headTracking)
        compare(view.roll, 0)
        verify(!view.invertTracker)
        host.flipViews = true
        compare(view.roll, 180)
        verify(view.invertTracker)
    }

    // Drags, each a list of moves from a start point. 0.15 degrees a pixel, wrapping at 360
    // with the sign of the sum.
    function test_dragLooksAround_data() {
        return [
            { tag: "right from yaw 350", yaw: 350, pitch: 0, start: [100, 400], moves: [[100, 0]],
              expectYaw: 5, expectPitch: 0 },
            { tag: "left from yaw -350", yaw: -350, pitch: 0, start: [500, 400], moves: [[-100, 0]],
              expectYaw: -5, expectPitch: 0 },
            { tag: "600 down from pitch 0", yaw: 0, pitch: 0, start: [400, 100], moves: [[0, 600]],
              expectYaw: 0, expectPitch: 90 },
        ]
    }

    function drag(start, moves) {
        var area = ItemSearch.find(player.quendaView, function(item) { return item.prevX !== undefined })
        verify(area)
        var at = player.mapToItem(area, start[0], start[1])
        var x = at.x
        var y = at.y
        mousePress(area, x, y)
        for (var i = 0; i < moves.length; ++i) {
            var steps = 10
            for (var s = 1; s <= steps; ++s)
                mouseMove(area, x + moves[i][0] * s / steps, y + moves[i][1] * s / steps, -1, Qt.LeftButton)
            x += moves[i][0]
            y += moves[i][1]
        }
        mouseRelease(area, x, y)
    }

    function test_dragLooksAround(data) {
        makePlayer(800, 800)
        player.quendaView.yaw = data.yaw
        player.quendaView.pitch = data.pitch
        drag(data.start, data.moves)
        fuzzyCompare(player.quendaView.yaw, data.expectYaw, 1e-6)
        fuzzyCompare(player.quendaView.pitch, data.expectPitch, 1e-6)
    }

    // The pitch wraps instead of stopping at the poles: four drags of 600 pixels down come
    // back to the starting direction.
    function test_pitchWrapsAtAFullTurn() {
        makePlayer(800, 800)
        for (var i = 0; i < 4; ++i)
            drag([400, 100], [[0, 600]])
        var pitch = player.quendaView.pitch
        verify(Math.abs(pitch) < 1e-6 || Math.abs(pitch - 360) < 1e-6, "pitch " + pitch)
    }

    function test_doubleClickIsForwarded() {
        makePlayer(400, 300)
        var doubleClicks = spy(player, "doubleClicked")
        mouseDoubleClickSequence(player, 200, 150)
        compare(doubleClicks.count, 1)
    }

    // Into the headset: recentre, move the headset window, keep the focus in the main window,
    // and put the view into the headset window at its size. Out: the view comes back and the
    // headset window hides. Every entry recentres.
    function test_switchingToTheHeadsetAndBack() {
        makePlayer(400, 300)
        var windowContainer = viewParent()
        player.switchView()
        verify(player.viewInHMD)
        compare(CallLog.entries, ["recenterPose()", "moveToHmd()", "requestActivate()"])
        var headsetContainer = viewParent()
        verify(headsetContainer !== windowContainer)
        verify(headsetContainer.Window.window !== player.Window.window, "in the headset's window")
        compare(player.quendaView.width, headsetContainer.width)
        compare(player.quendaView.height, headsetContainer.height)
        verify(!player.quendaView.preview)

        CallLog.clear()
        player.switchView()
        verify(!player.viewInHMD)
        compare(CallLog.entries, ["hide()"])
        compare(viewParent(), windowContainer)
        compare(player.quendaView.width, 400)
        compare(player.quendaView.height, 400)
        verify(player.quendaView.preview)

        player.switchView()
        compare(CallLog.count("recenterPose()"), 1, "the second entry recentres again")
    }

    function test_headsetOverlay_data() {
        return [
            { tag: "both warnings", hsw: true, signal: true, expect: "safety warning" },
            { tag: "safety warning only", hsw: true, signal: false, expect: "safety warning" },
            { tag: "signal warning only", hsw: false, signal: true, expect: "signal lost" },
            { tag: "none", hsw: false, signal: false, expect: "none" },
        ]
    }

    // The safety warning outranks the signal notice; both are pictures only, never shown in
    // the window.
    function test_headsetOverlay(data) {
        makePlayer(400, 300, { showHSWOverlay: data.hsw, showHmdSignalWarning: data.signal })
        var overlay = player.quendaView.overlay
        if (data.expect === "none") {
            compare(overlay, null)
            return
        }
        verify(overlay)
        verify(!overlay.visible)
        compare(overlay.width, 1024)
        compare(overlay.height, 1024)
        verify(overlay.layer.enabled)
        var isSafetyWarning = overlay.dismiss !== undefined
        var notice = ItemSearch.findText(overlay, "Signal Lost")
        compare(isSafetyWarning, data.expect === "safety warning")
        compare(notice !== null, data.expect === "signal lost")
        if (notice)
            compare(notice.font.capitalization, Font.AllUppercase)
    }

    // A lid closing in the window moves the view to the headset, once; in the headset it is
    // only written to the log.
    function test_lidClosedSwitchesToTheHeadsetOnce() {
        makePlayer(400, 300)
        var closed = spy(player, "lidClosed")
        player.ovrDevice.lidClosed()
        compare(closed.count, 1)
        verify(player.viewInHMD)
        compare(CallLog.count("moveToHmd()"), 1)
        player.ovrDevice.lidClosed()
        compare(closed.count, 2)
        verify(player.viewInHMD, "stays in the headset")
        compare(CallLog.count("moveToHmd()"), 1)
    }

    function test_lidOpenedMovesTheHeadsetWindowBack_data() {
        return [
            { tag: "in the headset", moves: true },
            { tag: "mirrored", mirrored: true, moves: false },
            { tag: "headset view left meanwhile", leave: true, moves: false },
            { tag: "no device", noDevice: true, moves: true },
        ]
    }

    // 3 s after the lid opens the headset window goes back to the headset, unless the device
    // mirrors it or the view is back in the window by then; without a device it goes anyway.
    function test_lidOpenedMovesTheHeadsetWindowBack(data) {
        makePlayer(400, 300, data.noDevice ? { useExternalOvrDevice: true } : {})
        var opened = spy(player, "lidOpened")
        if (!data.noDevice)
            player.ovrDevice.mirrored = !!data.mirrored
        player.switchView()
        CallLog.clear()
        // On the animation clock, the one the player's 3 s timer runs on.
        var start = Timing.clock(testCase)
        if (data.noDevice)
            player.lidOpened()
        else
            player.ovrDevice.lidOpened()
        compare(opened.count, 1)
        if (data.leave) {
            wait(500)
            player.switchView()
        }
        wait(Math.max(0, 2800 - start.ms))
        // The wait may last much longer on a busy machine; what counts is the timer's own time.
        if (start.ms < 2950)
            compare(CallLog.named("moveToHmd").length, 0, "not before 3 s: " + start.ms + " ms")
        if (data.moves) {
            tryVerify(function() { return CallLog.named("moveToHmd").length > 0 }, 3000)
            verify(start.ms >= 2950, "moved after " + start.ms + " ms")
            compare(CallLog.entries.slice(-2), ["moveToHmd()", "requestActivate()"])
        } else {
            wait(900)
            compare(CallLog.named("moveToHmd").length, 0)
            compare(CallLog.named("requestActivate").length, 0)
        }
    }

    // Switching to a device from outside destroys the player's own and forwards the new
    // device's signals; a device without lid signals is connected all the same, and one chosen
    // again forwards each signal once.
    function test_externalDevices() {
        makePlayer(400, 300)
        var own = player.ovrDevice
        var destroyed = false
        own.Component.destruction.connect(function() { destroyed = true })
        var disconnects = spy(player, "hmdDisconnected")
        var closes = spy(player, "lidClosed")

        var external = createTemporaryObject(deviceComponent, testCase)
        player.externalOvrDevice = external
        player.useExternalOvrDevice = true
        compare(player.ovrDevice, external)
        compare(player.quendaView.ovr, external)
        tryVerify(function() { return destroyed }, 1000, "the player's own device is destroyed")
        external.hmdDisconnected()
        compare(disconnects.count, 1)

        var lidless = createTemporaryObject(lidlessDeviceComponent, testCase)
        player.externalOvrDevice = lidless
        compare(player.ovrDevice, lidless)
        player.connectToOvrDeviceSignals()  // throws if it reaches for a missing signal
        lidless.hmdDisconnected()
        compare(disconnects.count, 2)

        player.externalOvrDevice = external
        external.hmdDisconnected()
        compare(disconnects.count, 3, "forwarded once")
        external.lidClosed()
        compare(closes.count, 1)
        verify(player.viewInHMD, "one lid signal switches once")

        player.useExternalOvrDevice = false
        verify(player.ovrDevice && player.ovrDevice !== external, "a new device of its own")
        player.ovrDevice.hmdDisconnected()
        compare(disconnects.count, 4)
    }

    // Without a device the player still enters and leaves the headset view.
    function test_runsWithoutADevice() {
        makePlayer(400, 300, { useExternalOvrDevice: true })
        compare(player.ovrDevice, null)
        player.switchView()
        verify(player.viewInHMD)
        compare(CallLog.entries, ["moveToHmd()", "requestActivate()"])
        player.switchView()
        verify(!player.viewInHMD)
    }

    // A disabled player keeps its view but draws nothing: the container shows through.
    function test_disabledPlayerIsTransparent() {
        makePlayer(300, 200)
        container.x = 0
        container.y = 0
        waitForRendering(container)
        var shown = grabImage(container)
        verify(String(shown.pixel(150, 100)) !== "#2040c0", "the view draws over its container")
        container.enabled = false
        compare(viewParent().opacity, 0)
        waitForRendering(container)
        var hidden = grabImage(container)
        compare(String(hidden.pixel(150, 100)), "#2040c0")
        compare(String(hidden.pixel(5, 5)), "#2040c0")
        verify(player.quendaView.visible)
    }
}
