import QtQuick 2.5
import QtTest 1.1
import "fixtures"
import "pixels.js" as Pixels

// The stitched view, 720 x 360 (half a degree a pixel), inside a camera view, over the code
// pictures of the stand-in cameras.
TestCase {
    id: testCase
    name: "StitchedCameraView"
    width: 720
    height: 360
    visible: true
    when: windowShown

    Rectangle { anchors.fill: parent; color: "black" }

    Component {
        id: hostComponent
        CameraHost { width: 720; height: 360 }
    }

    function makeView(props) {
        var host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        var view = host.fixtureCreate("qrc:/StitchedCameraView.qml", props || {}, host)
        verify(view)
        view.width = 720
        view.height = 360
        return { host: host, view: view }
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
    // The eye panoramas in document order: [right, left].
    function eyes(view) {
        return findAll(view, function(item) {
            return item.activateCameras !== undefined && item.seam1midpoint !== undefined
                && item !== view
        })
    }
    function pannedOf(view) {
        return findAll(view, function(item) { return item.relativeOffset !== undefined
                                                      && item.fragmentShader !== undefined })[0]
    }
    function exposureOf(view) {
        return findAll(view, function(item) { return item.overexposureLimit !== undefined })[0]
    }
    function seamsOf(image) {
        return [image.seam1midpoint, image.seam2midpoint, image.seam3midpoint,
                image.seam1width, image.seam2width, image.seam3width]
    }
    function ancestorIs(item, ancestor) {
        for (var p = item; p; p = p.parent) if (p === ancestor) return true
        return false
    }

    function init() { CallLog.clear() }

    function test_eachEyeGetsItsThreeSeams() {
        var made = makeView()
        var both = eyes(made.view)
        compare(both.length, 2)
        var right = both[0], left = both[1]
        compare(seamsOf(left), [-42.5, 42.5, 102.5, 6, 6, 6])
        compare(seamsOf(right), [-102.5, -42.5, 42.5, 6, 6, 6])

        var editor = made.view.stitchedSeamsView
        editor.seamWidths[1] = 4
        editor.seamMidPoints[1] = -40
        editor.updateSeams(false)
        compare(seamsOf(left), [-40, 42.5, 102.5, 4, 6, 6])
        compare(seamsOf(right), [-102.5, -40, 42.5, 6, 4, 6])
        compare(made.view.seam2width, 4)
    }

    function test_panShiftsThePicture_data() {
        return [{ tag: "36 degrees right", degrees: 36, shift: 72 },
                { tag: "36 degrees left", degrees: -36, shift: -72 }]
    }

    // Columns of the panned grab against the unpanned one, a tenth of the width over.
    function test_panShiftsThePicture(data) {
        var made = makeView()
        made.view.activateCameras()
        waitForRendering(made.view)
        var still = grabImage(testCase)
        made.view.stitchedSeamsView.offset = data.degrees
        fuzzyCompare(made.view.stitchedSeamsView.relativeOffset, data.degrees / 360, 1e-9)
        waitForRendering(made.view)
        var panned = grabImage(testCase)
        var rows = [60, 180, 300]
        var lit = 0
        for (var x = 3; x < 720; x += 37) {
            var from = (x - data.shift + 720) % 720
            for (var r = 0; r < rows.length; ++r) {
                var fault = Pixels.mismatch(Pixels.rgbAt(panned, x, rows[r]),
                                            Pixels.rgbAt(still, from, rows[r]), 2,
                                            "column " + x + " from " + from + ", row " + rows[r])
                if (fault) fail(fault)
                if (still.red(from, rows[r]) + still.green(from, rows[r]) > 0) ++lit
            }
        }
        verify(lit > 20, "a picture was drawn")
    }

    function test_rightEyeAlone() {
        var made = makeView()
        var right = eyes(made.view)[0]
        made.view.activateCameras()
        waitForRendering(made.view)
        var leftGrab = grabImage(testCase)
        CallLog.clear()
        made.view.showLefteye = false
        compare(pannedOf(made.view).source, right)
        var registered = CallLog.calls.filter(function(call) { return call.name === "setCameraView" })
        compare(registered.length, 16, "activated twice, one eye each time")
        for (var i = 0; i < registered.length; ++i)
            verify(ancestorIs(registered[i].args[1], right), "a right-eye picture")
        compare(CallLog.count("forceRefresh()"), 2)

        // Yaw -101: the right eye blends cameras 1 and 2 there, the left eye shows camera 1.
        waitForRendering(made.view)
        var rightGrab = grabImage(testCase)
        verify(Math.abs(rightGrab.red(158, 180) - leftGrab.red(158, 180))
               + Math.abs(rightGrab.blue(158, 180) - leftGrab.blue(158, 180)) > 20,
               "the right eye's panorama is drawn")
    }

    function test_centerViewKeepsTheSeams() {
        var made = makeView()
        var editor = made.view.stitchedSeamsView
        editor.offset = 30
        editor.seamMidPoints[0] = -100
        editor.updateSeams(false)
        made.view.centerView()
        compare(editor.offset, 0)
        compare(editor.seamMidPoints, [-100, -42.5, 42.5, 102.5])
    }

    // The store's first notification (mid points) must not reload the old widths.
    function test_resetSeamsStoresOneUndoStep() {
        var made = makeView()
        var asset = made.host.fixtureAsset
        asset.customSettings = { seamMidPoints: [-100, -40, 40, 100], seamWidths: [10, 10, 10, 10],
                                 backseamConvergence: 1 }
        made.host.stitchSeamsAsset = asset
        var editor = made.view.stitchedSeamsView
        compare(editor.asset, asset)
        compare(editor.seamWidths, [10, 10, 10, 10])
        CallLog.clear()
        made.view.resetSeamsPositions()
        compare(editor.seamMidPoints, [-102.5, -42.5, 42.5, 102.5])
        compare(editor.seamWidths, [25, 25, 25, 25])
        compare(CallLog.named("setCustomSettings"), [
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5],"seamWidths":[10,10,10,10],"backseamConvergence":1}, "", true, false)',
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5],"seamWidths":[25,25,25,25],"backseamConvergence":1}, "Adjust seams", true, true)'])
        compare(asset.undoList.length, 1)
        compare(asset.undoList[0].reason, "Adjust seams")
        verify(!editor.seamsUpdatingExternally)
        compare(eyes(made.view)[1].seam1midpoint, -42.5, "the pictures follow at once")
    }

    function test_exposureLimitsFollowTheCameraView_data() {
        return [
            { tag: "all off", over: false, under: false, middle: false,
              limits: [1.1, -0.1, -0.1, -0.1] },
            { tag: "clipping", over: true, under: false, middle: false,
              limits: [0.99, -0.1, -0.1, -0.1] },
            { tag: "crushing", over: false, under: true, middle: false,
              limits: [1.1, 0.03, -0.1, -0.1] },
            { tag: "middle band", over: false, under: false, middle: true,
              limits: [1.1, -0.1, 0.3, 0.6] },
        ]
    }

    function test_exposureLimitsFollowTheCameraView(data) {
        var made = makeView()
        made.host.middleZebraValueMin = 30
        made.host.middleZebraValueMax = 60
        made.host.overExposureToggled = data.over
        made.host.underExposureToggled = data.under
        made.host.middleExposureToggled = data.middle
        var effect = exposureOf(made.view)
        compare([effect.overexposureLimit, effect.underexposureLimit, effect.middleZebraValueMin,
                 effect.middleZebraValueMax], data.limits)
        compare(effect.source, pannedOf(made.view))
    }
}
