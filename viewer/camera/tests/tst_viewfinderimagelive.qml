import QtQuick 2.5
import QtTest 1.1
import "fixtures"
import "pixels.js" as Pixels
import VekTesting 1.0

// The live picture of each grid cell, made as the grid makes it: once per camera, in the
// context a cell finds (CameraGridHost).
TestCase {
    id: testCase
    name: "ViewfinderImageLive"
    width: 800
    height: 400
    visible: true
    when: windowShown

    Rectangle { anchors.fill: parent; color: "black" }

    Component {
        id: hostComponent
        CameraGridHost { width: 800; height: 400; fixtureDocument: "qrc:/ViewfinderImageLive.qml" }
    }

    function makeHost() {
        var host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        tryVerify(function() { return host.fixtureCells && host.fixtureCells.cells.count === 8 })
        return host
    }

    function picture(host, i) {
        return host.fixtureCells.cells.itemAt(i).item
    }

    function init() { CallLog.clear() }

    function test_registersAtCompletionAndAtEveryActivation() {
        var host = makeHost()
        var expected = []
        for (var i = 0; i < 8; ++i) expected.push("setCameraView(" + i + ", ViewfinderImageLive)")
        compare(CallLog.named("setCameraView"), expected, "every picture as it is made")
        for (i = 0; i < 8; ++i) {
            compare(CallLog.calls[i].args[1], picture(host, i))
            compare(picture(host, i).provider, host.multiCameraViewManager.provider)
        }

        CallLog.clear()
        picture(host, 2).activateCamera()
        picture(host, 2).activateCamera()
        compare(CallLog.entries, ["setCameraView(2, ViewfinderImageLive)", "setCameraView(2, ViewfinderImageLive)"])
        compare(CallLog.calls[1].args[1], picture(host, 2), "the same item again")

        // A new camera index is taken at once but reaches the manager only at activation.
        CallLog.clear()
        host.cameraModel.setProperty(2, "sourceId", 6)
        compare(picture(host, 2).sourceId, 6)
        wait(20)
        compare(CallLog.named("setCameraView"), [])
        picture(host, 2).activateCamera()
        compare(CallLog.named("setCameraView"), ["setCameraView(6, ViewfinderImageLive)"])
    }

    // A clock of the animations' own: a 100 ms fade of a plain value, started in the same moment
    // as the picture's fade, advances by the same ticks. Judged against it, a fade needs no bound
    // on the wall clock, where a loaded machine's late tick (or Qt starting an animation at its
    // driver's last tick) moves the moments seen.
    QtObject { id: clock; property real value: 0 }
    NumberAnimation { id: clockFade; target: clock; property: "value"; from: 0; to: 1; duration: 100 }

    // Asks the picture for its fade and starts the clock; returns the values both took, step by
    // step, until both reached 1.
    function fadeAgainstClock(live) {
        var seen = { fade: [], clock: [] }
        var onFade = function() { if (live.opacity > 0) seen.fade.push(live.opacity) }
        var onClock = function() { if (clock.value > 0) seen.clock.push(clock.value) }
        live.opacityChanged.connect(onFade)
        clock.valueChanged.connect(onClock)
        live.shouldAnimate = true
        clockFade.restart()
        compare(live.opacity, 0, "the fade starts from 0")
        tryVerify(function() { return live.opacity === 1 && clock.value === 1 }, 3000,
                  "the fade and the clock end")
        live.opacityChanged.disconnect(onFade)
        clock.valueChanged.disconnect(onClock)
        return seen
    }

    // A whole fade from 0 takes the clock's steps: the same value at every one of them.
    function verifyFadeFollowsClock(seen, what) {
        var steps = what + ": picture " + JSON.stringify(seen.fade) + ", clock " + JSON.stringify(seen.clock)
        verify(seen.clock.length > 1, steps)
        compare(seen.fade.length, seen.clock.length, steps)
        for (var i = 0; i < seen.fade.length; ++i)
            fuzzyCompare(seen.fade[i], seen.clock[i], 0.001, steps)
    }

    // The manager stand-in sets shouldAnimate at registration: the picture fades in from 0.
    function test_fadesInWhenAskedAndVanishesAtOnce() {
        var host = makeHost()
        var live = picture(host, 0)
        tryCompare(live, "opacity", 1, 2000)

        live.shouldAnimate = false
        compare(live.opacity, 0, "transparent at once")
        wait(150)
        compare(live.opacity, 0, "and it stays so")

        var since = Date.now()
        verifyFadeFollowsClock(fadeAgainstClock(live), "a fade of 100 ms from 0")
        verify(Date.now() - since < 1500, "fully in after " + (Date.now() - since) + " ms, about 100")

        // Turned off and on again while it fades: the fade starts over from 0 (one that went on
        // from where it stood would reach 1 ahead of the clock). The picture is caught midway at
        // its first step; a tick so late that the fade ends in one step is tried again.
        var midway = -1
        for (var attempt = 0; attempt < 20 && midway < 0; ++attempt) {
            live.shouldAnimate = false
            live.shouldAnimate = true
            Timing.msUntil(testCase, function() { return live.opacity > 0 }, Date.now(), 3000)
            if (live.opacity < 1)
                midway = live.opacity
        }
        verify(midway > 0, "the fade caught midway")
        live.shouldAnimate = false
        compare(live.opacity, 0)
        verifyFadeFollowsClock(fadeAgainstClock(live), "a fade restarted at " + midway)
    }

    // The stand-in draws its code (red = s, green = t) only while the camera view is enabled.
    function test_drawsOnlyWhileTheCameraViewIsEnabled() {
        var host = makeHost()
        var live = picture(host, 1)
        tryCompare(live, "opacity", 1, 2000)
        verify(live.showTexture)
        waitForRendering(live)
        // The second cell: the centre of its picture lies at (300, 100).
        var image = grabImage(testCase)
        var fault = Pixels.mismatch(Pixels.rgbAt(image, 300, 100), [128, 128, 32], 2, "centre")
        if (fault) fail(fault)

        host.enabled = false
        verify(!live.showTexture)
        compare(live.opacity, 1, "the picture itself stays")
        waitForRendering(live)
        image = grabImage(testCase)
        compare(Pixels.rgbAt(image, 300, 100), [0, 0, 0], "no picture drawn")
    }
}
