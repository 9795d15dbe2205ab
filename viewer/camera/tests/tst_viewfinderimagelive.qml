import QtQuick 2.5
import QtTest 1.1
import "fixtures"
import "pixels.js" as Pixels
import "timing.js" as Timing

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
        live.shouldAnimate = true
        compare(live.opacity, 0, "the fade starts from 0")
        var half = Timing.msUntil(testCase, function() { return live.opacity >= 0.5 }, since, 3000)
        var whole = Timing.msUntil(testCase, function() { return live.opacity === 1 }, since, 3000)
        verify(half >= 40, "half way after " + half + " ms, not before about 50")
        verify(whole >= 90 && whole < 1500, "fully in after " + whole + " ms, about 100")

        // Turned off and on again while it fades: the fade starts over from 0.
        live.shouldAnimate = false
        since = Date.now()
        live.shouldAnimate = true
        tryVerify(function() { return live.opacity > 0.2 && live.opacity < 0.8 }, 2000)
        live.shouldAnimate = false
        compare(live.opacity, 0)
        since = Date.now()
        live.shouldAnimate = true
        compare(live.opacity, 0)
        whole = Timing.msUntil(testCase, function() { return live.opacity === 1 }, since, 3000)
        verify(whole >= 90, "a restarted fade takes its whole 100 ms again, took " + whole)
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
