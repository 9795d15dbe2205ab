import QtQuick 2.5
import QtTest 1.1
import "fixtures"

// The multi-camera grid with the stitched preview, inside a camera view of 800 x 400 (cells of
// 200), over the stand-in cameras' code pictures.
TestCase {
    id: testCase
    name: "MultiCameraView"
    width: 1000
    height: 600
    visible: true
    when: windowShown

    Rectangle { anchors.fill: parent; color: "black" }

    Component {
        id: hostComponent
        CameraHost { width: 800; height: 400 }
    }

    Component {
        id: frameComponent
        Item {}
    }

    // The view in a frame of the given size (the camera view sets its height).
    function makeView(frameWidth, frameHeight, props) {
        var host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        var frame = frameComponent.createObject(host, { width: frameWidth || 800,
                                                        height: frameHeight || 400 })
        var properties = props || {}
        properties.height = frame.height
        var view = host.fixtureCreate("qrc:/MultiCameraView.qml", properties, frame)
        verify(view)
        return { host: host, view: view }
    }

    function cells(view) {
        var found = []
        for (var i = 0; i < view.cameraRepeater.count; ++i) found.push(view.cameraRepeater.itemAt(i))
        return found
    }
    function cellShowing(view, sourceId) {
        return cells(view).filter(function(cell) { return cell.view.sourceId === sourceId })[0]
    }
    function liveOf(cell) {
        var found = null
        var visit = function(item) {
            if (item.shouldAnimate !== undefined) found = item
            for (var i = 0; i < item.children.length && !found; ++i) visit(item.children[i])
        }
        visit(cell)
        return found
    }
    function gridOf(view) { return view.cameraRepeater.parent }
    function order(host) {
        var ids = []
        for (var i = 0; i < host.cameraModel.count; ++i) ids.push(host.cameraModel.get(i).sourceId)
        return ids
    }

    function init() { CallLog.clear() }

    function test_membersAndCells() {
        var made = makeView()
        compare([made.view.cameraColumns, made.view.cameraRows], [4, 2])
        compare(made.view.cameraRepeater.count, 8)
        compare(made.view.width, 800)
        compare(made.view.implicitHeight, 400)
        compare(cells(made.view)[5].width, 200)
        compare(made.view.patternSourceImage.status, Image.Ready)
        compare([made.view.patternSourceImage.sourceSize.width,
                 made.view.patternSourceImage.sourceSize.height], [6, 6])
        verify(!made.view.stitchedCameraView.visible)
        cells(made.view)[2].view.enableSingleViewMode()
        verify(made.view.singleView, "the cells reach the grid's flag")
    }

    function test_stitchedPreviewSize_data() {
        return [
            { tag: "1000 x 400", w: 1000, h: 400, crop: false, size: [800, 400] },
            { tag: "1000 x 600", w: 1000, h: 600, crop: false, size: [1000, 500] },
            { tag: "1000 x 400 cropped", w: 1000, h: 400, crop: true, size: [1000, 500] },
            { tag: "1000 x 600 cropped", w: 1000, h: 600, crop: true, size: [1000, 500] },
        ]
    }

    function test_stitchedPreviewSize(data) {
        var made = makeView(data.w, data.h, { stitchPreviewCropMode: data.crop })
        var stitched = made.view.stitchedCameraView
        compare([stitched.width, stitched.height], data.size)
        compare(stitched.mapToItem(made.view, stitched.width / 2, stitched.height / 2).y, data.h / 2,
                "centred")
    }

    function test_crossFade() {
        var made = makeView()
        var stitched = made.view.stitchedCameraView
        made.view.stitchPreviewEnabled = 0.5
        compare([gridOf(made.view).opacity, stitched.opacity], [0.5, 0.5])
        verify(gridOf(made.view).visible && stitched.visible)
        made.view.stitchPreviewEnabled = 1
        verify(!gridOf(made.view).visible && stitched.visible)
        made.view.stitchPreviewEnabled = 0
        verify(gridOf(made.view).visible && !stitched.visible)
    }

    // The grid coming back registers every cell in grid order, then one refresh.
    function test_gridReRegistersWhenItComesBack() {
        var made = makeView()
        made.view.stitchPreviewEnabled = 1
        CallLog.clear()
        made.view.stitchPreviewEnabled = 0.9
        var expected = []
        for (var i = 0; i < 8; ++i) expected.push("setCameraView(" + i + ", ViewfinderImageLive)")
        expected.push("forceRefresh()")
        compare(CallLog.entries, expected)
        made.view.stitchPreviewEnabled = 0.5
        made.view.stitchPreviewEnabled = 0
        compare(CallLog.entries, expected, "nothing more on the way down")

        host_flip(made.host)
        CallLog.clear()
        made.view.stitchPreviewEnabled = 1
        made.view.stitchPreviewEnabled = 0
        var flipped = [3, 2, 1, 0, 7, 6, 5, 4].map(function(id) {
            return "setCameraView(" + id + ", ViewfinderImageLive)"
        })
        compare(CallLog.named("setCameraView").slice(-8), flipped, "in the flipped grid's order")
    }

    // Flipped views in fisheye mode flip the camera order.
    function host_flip(host) {
        host.flipViews = !host.flipViews
    }

    function test_flipMirrorsTheGrid() {
        var made = makeView()
        var before = cells(made.view).slice()
        host_flip(made.host)
        compare(order(made.host), [3, 2, 1, 0, 7, 6, 5, 4])
        var after = cells(made.view)
        compare(after[0], before[3], "the cells themselves move")
        tryCompare(after[0], "x", 0, 1000, "laid out first")
        compare(after[0].view.sourceId, 3)
        compare(made.view.stitchedCameraView.rotation, 180)
        host_flip(made.host)
        compare(order(made.host), [0, 1, 2, 3, 4, 5, 6, 7])
        compare(made.view.stitchedCameraView.rotation, 0)
    }

    function test_flipHidesOnlyWhatIsShown() {
        var made = makeView()
        made.view.stitchPreviewEnabled = 1
        var changes = []
        made.view.visibleChanged.connect(function() { changes.push(made.view.visible) })
        host_flip(made.host)
        compare(changes, [false, true], "hidden for the moves")
        verify(made.view.visible)

        made.view.visible = false
        changes = []
        host_flip(made.host)
        verify(!made.view.visible, "the camera view had hidden it")
        compare(changes, [])
    }

    function test_doubleClickOpensThatCamera() {
        var made = makeView()
        var opened = []
        made.view.openCamera.connect(function(camera) { opened.push(camera) })
        var five = cellShowing(made.view, 5)
        mouseDoubleClickSequence(five, 100, 100)
        compare(opened.length, 1)
        compare(opened[0], five)

        host_flip(made.host)
        five = cellShowing(made.view, 5)
        mouseDoubleClickSequence(five, 100, 100)
        compare(opened.length, 2)
        compare(opened[1], five)
        compare(opened[1].index, 6)
    }

    function test_backseamConvergenceIsSaved() {
        var made = makeView()
        var asset = made.host.fixtureAsset
        asset.customSettings = { seamMidPoints: [-102.5, -42.5, 42.5, 102.5],
                                 seamWidths: [25, 25, 25, 25], backseamConvergence: 1.2 }
        made.host.stitchSeamsAsset = asset
        compare(made.view.stitchPreviewBackseamConvergence, 1.2, "loaded into the grid")
        CallLog.clear()
        made.view.stitchPreviewBackseamConvergence = 1.4
        made.view.saveStitchPreviewBackseamConvergence()
        compare(CallLog.entries, [
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5],"seamWidths":[25,25,25,25],"backseamConvergence":1.4}, "Adjust backseam", false, true)'])
    }

    // Kept as artefacts: the grid of eight pictures, and the stitched view with its seams.
    function test_grabsOfGridAndStitchedView() {
        var made = makeView()
        var grid = gridOf(made.view)
        tryVerify(function() {
            return cells(made.view).every(function(cell) {
                return liveOf(cell).opacity === 1
            })
        }, 2000)
        waitForRendering(made.view)
        var image = grabImage(grid)
        verify(image.blue(300, 100) > 20 && image.blue(700, 300) > 200, "the cameras' pictures")
        image.save("multicameraview-grid.png")

        made.view.stitchPreviewEnabled = 1
        made.view.stitchPreviewLefteye = true
        made.view.stitchPreviewRighteye = false
        waitForRendering(made.view)
        var plain = grabImage(made.view.stitchedCameraView)
        made.view.stitchPreviewSeamHighlights = true
        waitForRendering(made.view)
        image = grabImage(made.view.stitchedCameraView)
        // Seam 1's area (yaw -42.5, x 306 of 800) tints the picture magenta at 0.3.
        verify(image.blue(306, 300) - plain.blue(306, 300) > 30, "a seam area")
        image.save("multicameraview-stitched-seams.png")
    }
}
