import QtQuick 2.5
import QtTest 1.1
import "fixtures"
import "pixels.js" as Pixels
import VekTesting 1.0

// The cells of the multi-camera grid, made as the grid makes them (CameraGridHost): eight
// cells of 200 x 200 over black, four to a row. The stand-in pictures draw their code: red = s,
// green = t of the picture, blue = camera x 32.
TestCase {
    id: testCase
    name: "Viewfinder"
    width: 800
    height: 400
    visible: true
    when: windowShown

    Rectangle { anchors.fill: parent; color: "black" }

    Component {
        id: hostComponent
        CameraGridHost { width: 800; height: 400; fixtureDocument: "qrc:/Viewfinder.qml" }
    }

    function makeHost() {
        var host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        tryVerify(function() { return host.fixtureCells && host.fixtureCells.cells.count === 8 })
        return host
    }

    function cell(host, i) {
        return host.fixtureCells.cells.itemAt(i).item
    }

    function findAll(root, test) {
        var found = []
        var visit = function(item) {
            if (test(item)) found.push(item)
            for (var i = 0; i < (item.children || []).length; ++i) visit(item.children[i])
        }
        visit(root)
        return found
    }
    function exposureOf(viewfinder) {
        return findAll(viewfinder, function(item) { return item.overexposureLimit !== undefined })[0]
    }
    function gridOf(viewfinder) {
        return findAll(viewfinder, function(item) { return item.linecolor !== undefined })[0]
    }
    function captionOf(viewfinder) {
        return findAll(viewfinder, function(item) { return item.styleColor !== undefined })[0]
    }
    // The backdrop disc: the rectangle of the backdrop colour.
    function backdropOf(viewfinder) {
        return findAll(viewfinder, function(item) {
            return item.radius !== undefined && item.border !== undefined
                && Qt.colorEqual(item.color, "#2e2f2f")
        })[0]
    }

    function liveOf(viewfinder) {
        return findAll(viewfinder, function(item) { return item.shouldAnimate !== undefined })[0]
    }

    function expectRgb(image, x, y, rgb, what) {
        var fault = Pixels.mismatch(Pixels.rgbAt(image, x, y), rgb, 2, what + " at " + x + ", " + y)
        if (fault) fail(fault)
    }

    function init() { CallLog.clear() }

    function test_cellMembers() {
        var host = makeHost()
        var third = cell(host, 2)
        compare(third.index, 2)
        compare(third.view.sourceId, 2)
        compare(third.view.camera, 3, "the host's number of the camera")
        third.view.enableSingleViewMode()
        verify(host.fixtureCells.singleView)
        third.view.disableSingleViewMode()
        verify(!host.fixtureCells.singleView)
    }

    // Cell of 200: the disc (192) lies 4 px in, its ring (outer 188, 3 px) 6 px in.
    function test_backdropDiscAndRing() {
        var host = makeHost()
        host.enabled = false
        var backdrop = backdropOf(cell(host, 0))
        tryCompare(backdrop, "opacity", 1, 500)
        waitForRendering(cell(host, 0))
        var image = grabImage(testCase)
        var disc = [0x2e, 0x2f, 0x2f]
        var ring = [0x1f, 0x21, 0x21]
        var row = [[2, [0, 0, 0], "outside"], [5, disc, "disc"], [7, ring, "ring"],
                   [10, disc, "disc"], [100, disc, "disc"], [189, disc, "disc"],
                   [192, ring, "ring"], [194, disc, "disc"], [197, [0, 0, 0], "outside"]]
        for (var i = 0; i < row.length; ++i) {
            expectRgb(image, row[i][0], 100, row[i][1], row[i][2])
            expectRgb(image, 100, row[i][0], row[i][1], row[i][2] + " (column)")
        }
    }

    // Only the marked picture turns: left of the centre it shows s < 0.5 upright and s > 0.5
    // turned; the caption stays at the top and the grid is not turned.
    function test_flippedViewsTurnOnlyThePicture() {
        var host = makeHost()
        var first = cell(host, 0)
        tryCompare(liveOf(first), "opacity", 1, 2000)
        waitForRendering(first)
        var image = grabImage(testCase)
        verify(image.red(50, 100) < 90 && image.green(100, 150) > 166, "upright picture")
        var captionY = captionOf(first).mapToItem(first, 0, 0).y

        host.flipViews = true
        waitForRendering(first)
        image = grabImage(testCase)
        verify(image.red(50, 100) > 166, "turned: the right side now on the left")
        verify(image.green(100, 150) < 90, "turned: the top now at the bottom")
        compare(captionOf(first).mapToItem(first, 0, 0).y, captionY, "caption stays")
        compare(exposureOf(first).rotation, 180)
        compare(gridOf(first).rotation, 0)
        compare(gridOf(first).mapToItem(first, 0, 0).x, exposureOf(first).mapToItem(first, 196, 196).x)
    }

    function test_captionNamesTheCamera() {
        var host = makeHost()
        compare(captionOf(cell(host, 0)).text, "Side L")
        compare(captionOf(cell(host, 5)).text, "Top R")
        host.flipViews = true
        verify(host.flippedCameraModel)
        compare(captionOf(cell(host, 0)).text, "Side R")
        compare(captionOf(cell(host, 5)).text, "Bottom L")

        host.enabled = false
        var header = captionOf(cell(host, 0)).parent
        compare(header.opacity, 0.3, "dimmed while viewing is off")
        verify(header.visible)
    }

    // Camera index 8 saturates the stand-in's blue: the whole image circle clips (red) while
    // the opaque black around it is crushed (blue).
    function test_underAndOverExposureTogether() {
        var host = makeHost()
        host.cameraModel.setProperty(0, "sourceId", 8)
        host.overExposureToggled = true
        host.underExposureToggled = true
        var effect = exposureOf(cell(host, 0))
        compare(effect.overexposureLimit, 0.99)
        compare(effect.underexposureLimit, 0.03)
        tryCompare(liveOf(cell(host, 0)), "opacity", 1, 2000)
        waitForRendering(cell(host, 0))
        var image = grabImage(testCase)
        expectRgb(image, 100, 100, [255, 0, 0], "clipped")
        expectRgb(image, 6, 6, [0, 0, 255], "crushed")

        host.overExposureToggled = false
        host.underExposureToggled = false
        compare(effect.overexposureLimit, 1.1)
        compare(effect.underexposureLimit, -0.1)
    }

    function test_middleBandFollowsTheCameraView() {
        var host = makeHost()
        var effect = exposureOf(cell(host, 0))
        host.middleExposureToggled = true
        compare(effect.middleZebraValueMin, 0.49)
        compare(effect.middleZebraValueMax, 0.52)
        var phase = effect.patternAnimationState
        tryVerify(function() { return effect.patternAnimationState !== phase }, 2000, "stripes move")

        host.middleExposureToggled = false
        host.middleZebraValueMin = 10
        compare(effect.middleZebraValueMin, -0.1)
        compare(effect.middleZebraValueMax, -0.1)
        phase = effect.patternAnimationState
        wait(200)
        compare(effect.patternAnimationState, phase, "stripes stand still")
    }

    // In fisheye mode the disc shows at once when viewing stops, and when it comes back stays
    // two seconds before fading out over 200 ms.
    function test_backdropTiming() {
        var host = makeHost()
        var backdrop = backdropOf(cell(host, 0))
        compare(backdrop.opacity, 0)
        verify(!backdrop.visible)
        host.enabled = false
        compare(backdrop.opacity, 1, "at once")
        verify(backdrop.visible)

        var since = Timing.clock(testCase)
        host.enabled = true
        var leaving = Timing.msUntil(testCase, function() { return backdrop.opacity < 1 }, since, 6000)
        var gone = Timing.msUntil(testCase, function() { return !backdrop.visible }, since, 6000)
        verify(leaving >= 1950, "stays two seconds, started fading after " + leaving + " ms")
        verify(gone >= 2150 && gone < 5000, "gone after " + gone + " ms, about 2200")

        // Outside fisheye mode there is no disc.
        host.viewMode.state = host.viewMode.quendaModeState
        host.enabled = false
        wait(50)
        compare(backdrop.opacity, 0)
    }

    function test_doubleClickAsksForSingleCameraMode() {
        var host = makeHost()
        var second = cell(host, 1)
        var asked = 0
        second.singleCameraMode.connect(function() { ++asked })
        mouseClick(second, 100, 100)
        wait(400)
        compare(asked, 0, "a single click")
        mouseDoubleClickSequence(second, 100, 100)
        compare(asked, 1)
        mouseDoubleClickSequence(captionOf(second), 5, 5)
        compare(asked, 2, "the caption included")
    }
}
