import QtQuick 2.5
import QtTest 1.1
import "fixtures"
import "pixels.js" as Pixels
import "stitch_reference.js" as Reference

// The stitched panorama inside a camera view, over the code pictures of the eight stand-in
// cameras: every sampled colour tells which cameras and which fisheye coordinates the shader
// used, and is held against the panorama computed independently (stitch_reference.js).
TestCase {
    id: testCase
    name: "StitchedImage"
    width: 720
    height: 360
    visible: true
    when: windowShown

    // Half a degree per pixel: pixel x shows yaw 0.5 x + 0.25 - 180, pixel y latitude
    // 0.5 y + 0.25 - 90 (negative at the top).
    readonly property int panoramaWidth: 720
    readonly property int panoramaHeight: 360

    Component {
        id: hostComponent
        CameraHost { width: testCase.panoramaWidth; height: testCase.panoramaHeight }
    }

    function makePanorama(props) {
        var host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        var panorama = host.fixtureCreate("qrc:/StitchedImage.qml", props || {}, host)
        verify(panorama)
        panorama.width = panoramaWidth
        panorama.height = panoramaHeight
        return { host: host, panorama: panorama }
    }

    function shaderOf(panorama) {
        for (var i = 0; i < panorama.children.length; ++i) {
            if (panorama.children[i].fov !== undefined)
                return panorama.children[i]
        }
        return null
    }

    function pixelOf(yawDeg, latitudeDeg) {
        return [Math.min(panoramaWidth - 1, Math.floor((yawDeg + 180) / 360 * panoramaWidth)),
                Math.min(panoramaHeight - 1, Math.floor((latitudeDeg + 90) / 180 * panoramaHeight))]
    }

    // Points where the rules change: the back seam at both edges, each seam's start, middle and
    // end, the middle between two seams, inside each camera's share, towards the poles.
    readonly property var samplePoints: [
        [-179.9, 0], [-179, 0], [-179, 40], [-178.2, 0], [-178, -20], [-150, 0], [-150, -60],
        [-120, 75], [-103, 0], [-100, 0], [-100, 30], [-97, 0], [-80, 0], [-77.5, 20],
        [-58, 0], [-55, 0], [-55, -30], [-52, 0], [-20, 0], [0, 45], [20, -70], [52, 0], [55, 0],
        [55, 50], [58, 0], [100, 0], [150, -30], [178.2, 0], [179, 0], [179.9, 10], [-60, -88],
    ]

    // Each sample point's grabbed colour against the reference (within 2 / 255 per channel).
    function checkAgainstReference(panorama, settings, points) {
        waitForRendering(panorama)
        var image = grabImage(panorama)
        for (var i = 0; i < points.length; ++i) {
            var xy = pixelOf(points[i][0], points[i][1])
            var u = (xy[0] + 0.5) / panoramaWidth
            var v = (xy[1] + 0.5) / panoramaHeight
            var expected = Reference.stitchedColour(u, v, settings)
            var fault = Pixels.mismatch(Pixels.rgbAt(image, xy[0], xy[1]),
                                        expected.rgb.map(function(c) { return c * 255 }), 2,
                                        "yaw " + (360 * u - 180) + ", latitude " + (180 * v - 90)
                                        + " (camera weights " + expected.weights + ")")
            if (fault)
                fail(fault)
        }
        return image
    }

    function init() { CallLog.clear() }

    function test_compilesUnderTheViewersFormat() {
        var made = makePanorama()
        made.panorama.activateCameras()
        waitForRendering(made.panorama)
        tryCompare(shaderOf(made.panorama), "status", ShaderEffect.Compiled)
    }

    // The reference itself, where the panorama's rules state the outcome outright.
    function test_referenceAgreesWithTheStatedCases() {
        var at = function(yaw) { return Reference.stitchedColour((yaw + 180) / 360, 0.5, {}) }
        compare(at(-100).weights, [0.5, 0.5, 0, 0], "seam 1's middle: half and half")
        compare(at(-179).weights, [0.75, 0, 0, 0.25], "three quarters of camera 1")
        compare(at(-178).weights, [1, 0, 0, 0], "-180 + bw / 2 falls under seam 1's rule")
        compare(at(180).weights, [0.5, 0, 0, 0.5], "the back seam meets half and half")
        compare(Reference.fisheyecoords(0.25, 0.5, -90, 1, 195), [0.5, 0.5], "camera 1's axis")
        compare(Reference.fisheyecoords(0.75 + 7.6 / 360, 0.5, 0, 1, 195), [-1, -1],
                "97.6 degrees off the axis")
        verify(Reference.fisheyecoords(0.75 + 7.4 / 360, 0.5, 0, 1, 195)[0] > 0.9)
    }

    function test_nothingHappensBeforeActivation() {
        var made = makePanorama()
        var shader = shaderOf(made.panorama)
        verify(shader)
        compare(shader.camera1, undefined)
        compare(shader.camera4, undefined)
        compare(CallLog.entries, [])
        waitForRendering(made.panorama)
        var image = grabImage(made.panorama)
        for (var i = 0; i < samplePoints.length; i += 5) {
            var xy = pixelOf(samplePoints[i][0], samplePoints[i][1])
            compare(Pixels.rgbAt(image, xy[0], xy[1]), [0, 0, 0], "no picture at " + xy)
        }
    }

    function test_activationRegistersAllEightThenRefreshes() {
        var made = makePanorama()
        var expected = []
        for (var i = 0; i < 8; ++i) expected.push("setCameraView(" + i + ", CameraView)")
        expected.push("forceRefresh()")
        made.panorama.activateCameras()
        compare(CallLog.entries, expected)
        var registered = CallLog.calls.slice(0, 8).map(function(call) { return call.args[1] })
        for (i = 0; i < 8; ++i) {
            compare(registered[i].sourceId, i, "picture i shows camera i")
            compare(registered[i].width, 1024)
            compare(registered[i].targetRadius, 990)
            verify(registered[i].showTexture)
            verify(!registered[i].visible)
            compare(registered[i].provider, made.host.multiCameraViewManager.provider)
        }
        var shader = shaderOf(made.panorama)
        compare(shader.camera1, registered[0])
        compare(shader.camera2, registered[1])
        compare(shader.camera3, registered[2])
        compare(shader.camera4, registered[3])

        made.panorama.activateCameras()
        compare(CallLog.entries, expected.concat(expected), "all nine calls again")
        compare(CallLog.calls[9].args[1], registered[0], "the same pictures")
    }

    function test_panoramaMatchesTheReference() {
        var made = makePanorama()
        made.panorama.activateCameras()
        checkAgainstReference(made.panorama, {}, samplePoints)
    }

    // Camera 3's share stretched to 169 degrees, far past its field of view (which ends at
    // 127.5 at the equator), and the back seam converging: still the reference, black beyond.
    function test_movedSeamAndBackseamConvergence() {
        var settings = { backseamConvergence: 1.05, seam3midpoint: 172, seam1midpoint: -110,
                         seam1width: 12 }
        var changed = samplePoints.filter(function(p) {
            var u = (pixelOf(p[0], p[1])[0] + 0.5) / panoramaWidth
            var v = (pixelOf(p[0], p[1])[1] + 0.5) / panoramaHeight
            var before = Reference.stitchedColour(u, v, { seam3midpoint: 172, seam1midpoint: -110,
                                                          seam1width: 12 }).rgb
            var after = Reference.stitchedColour(u, v, settings).rgb
            return Math.abs(before[0] - after[0]) + Math.abs(before[1] - after[1]) > 3 / 255
        })
        verify(changed.length >= 3, "the back-seam convergence moves some sample points")

        var made = makePanorama()
        made.panorama.activateCameras()
        for (var key in settings) made.panorama[key] = settings[key]
        var fieldOfView = [[127, 0], [127.5, 0], [128, 0], [150, 0], [168, 0], [110, 40]]
        var image = checkAgainstReference(made.panorama, settings,
                                          samplePoints.concat(fieldOfView))
        compare(Pixels.rgbAt(image, pixelOf(150, 0)[0], pixelOf(150, 0)[1]), [0, 0, 0],
                "beyond camera 3's field of view")
        verify(Pixels.rgbAt(image, pixelOf(127, 0)[0], pixelOf(127, 0)[1])[0] > 200,
               "camera 3's picture up to its field's edge")
    }

    // With the back-seam convergence at 1 the estimate is 1 everywhere: cameras 1 and 4 ignore
    // their own factors. Camera 2's factor is used as it is.
    function test_outerCamerasIgnoreTheirConvergenceWithoutBackseam() {
        var made = makePanorama()
        made.panorama.activateCameras()
        waitForRendering(made.panorama)
        var before = grabImage(made.panorama)
        made.panorama.cameraConvergence1 = 1.2
        made.panorama.cameraConvergence4 = 0.8
        waitForRendering(made.panorama)
        verify(grabImage(made.panorama).equals(before), "no pixel changed")
        made.panorama.cameraConvergence2 = 1.2
        waitForRendering(made.panorama)
        verify(!grabImage(made.panorama).equals(before), "camera 2's convergence counts")
    }

    function test_seamWidthChangesOnlyItsSeam_data() {
        return [
            { tag: "seam 2", property: "seam2width", mid: -55 },
            { tag: "seam 3", property: "seam3width", mid: 55 },
        ]
    }

    function test_seamWidthChangesOnlyItsSeam(data) {
        var made = makePanorama()
        made.panorama.activateCameras()
        waitForRendering(made.panorama)
        var before = grabImage(made.panorama)
        made.panorama[data.property] = 20
        waitForRendering(made.panorama)
        var after = grabImage(made.panorama)
        var changedYaws = []
        for (var y = 20; y < panoramaHeight; y += 40) {
            for (var x = 0; x < panoramaWidth; ++x) {
                var a = Pixels.rgbAt(before, x, y)
                var b = Pixels.rgbAt(after, x, y)
                if (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2])
                    changedYaws.push((x + 0.5) / 2 - 180)
            }
        }
        verify(changedYaws.length > 0, "the wider seam shows")
        var outside = changedYaws.filter(function(yaw) { return Math.abs(yaw - data.mid) > 10 })
        compare(outside, [], "changes only within the wider seam")
    }
}
