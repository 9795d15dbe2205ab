import QtQuick 2.5
import QtTest 1.1
import "fixtures"

// The seam editor, 720 x 400 (two pixels a degree: yaw D at x = 2 (180 + D + offset)), inside
// a camera view whose view-control strip is 70 high. Default seams: mid points -102.5, -42.5,
// 42.5, 102.5, widths 25.
TestCase {
    id: testCase
    name: "StitchedSeamsView"
    width: 720
    height: 400
    visible: true
    when: windowShown

    readonly property var factoryMids: [-102.5, -42.5, 42.5, 102.5]
    readonly property var factoryWidths: [25, 25, 25, 25]

    Component {
        id: hostComponent
        CameraHost { width: 720; height: 400 }
    }

    function makeView(props) {
        var host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        var view = host.fixtureCreate("qrc:/StitchedSeamsView.qml", props || {}, host)
        verify(view)
        view.width = 720
        view.height = 400
        return { host: host, view: view }
    }

    // Hands the asset its settings as the host would have them stored, and the view the asset.
    function withAsset(made, settings) {
        var asset = made.host.fixtureAsset
        asset.customSettings = asset.copy(settings)
        made.view.asset = asset
        return asset
    }

    function xOf(yaw) { return 2 * (180 + yaw) }

    // The entering move gives no position change: a second move hovers.
    function hover(view, x, y) {
        mouseMove(view, x, (y || 200) + 1)
        mouseMove(view, x, y || 200)
    }

    // Hover, press, move by `degrees` in a few steps, release.
    function drag(view, x, degrees) {
        hover(view, x)
        mousePress(view, x, 200)
        for (var step = 1; step <= 4; ++step)
            mouseMove(view, x + 2 * degrees * step / 4, 200, -1, Qt.LeftButton)
        mouseRelease(view, x + 2 * degrees, 200)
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
    function seamItems(view) {
        return findAll(view, function(item) { return item.seamLeftPoint !== undefined })
    }
    function textOf(root, text) {
        return findAll(root, function(item) { return item.text === text && item.font !== undefined })[0]
    }
    // Edge lines of a seam item: [left, right], each with its handle.
    function edgeLines(seam) {
        var lines = findAll(seam, function(item) {
            return item.width === 1 && item.parent === seam
        })
        lines.sort(function(a, b) { return a.x - b.x })
        return lines
    }

    function init() { CallLog.clear() }

    function test_hoverFindsSeamAndPart_data() {
        return [
            { tag: "seam 0's middle", x: 155, seam: 0, area: 0, cursor: "MoveCursor" },
            { tag: "seam 0's left edge", x: 130, seam: 0, area: -1, cursor: "MoveCursor" },
            { tag: "seam 0's right edge, 1.5 degrees out", x: 183, seam: 0, area: 1, cursor: "MoveCursor" },
            { tag: "2 degrees out", x: 126, seam: -1, area: 0, cursor: "" },
            { tag: "between seams", x: 200, seam: -1, area: 0, cursor: "" },
            { tag: "seam 3's body", x: 570, seam: 3, area: 0, cursor: "MoveCursor" },
            // Seam 2 moved to touch seam 1 (both edges at -30): the later seam wins.
            { tag: "two edges at once", x: 301, mids: [-102.5, -42.5, -17.5, 102.5], seam: 2,
              area: -1, cursor: "MoveCursor" },
            { tag: "over the view-control strip", x: 155, y: 350, seam: -1, area: 0, cursor: "" },
        ]
    }

    function test_hoverFindsSeamAndPart(data) {
        var made = makeView()
        var view = made.view
        withAsset(made, { seamMidPoints: data.mids || factoryMids, seamWidths: factoryWidths,
                          backseamConvergence: 1 })
        CallLog.clear()
        hover(view, data.x, data.y)
        compare(view.hoveredSeam, data.seam)
        compare(view.seamSelectedArea, data.area)
        compare(view.mouseCursor, data.cursor)
        compare(CallLog.named("setApplicationCursor"),
                data.cursor ? ["setApplicationCursor(\"MoveCursor\")"] : [])
    }

    function test_cursorWithoutAssetAndOnLeaving() {
        var view = makeView().view
        hover(view, 155)
        compare(view.mouseCursor, "MoveCursor")
        compare(CallLog.named("setApplicationCursor"), [], "nothing to tell without an asset")
        view.width = 400
        mouseMove(testCase, 600, 200)
        tryCompare(view, "hoveredSeam", -1)
        compare(view.mouseCursor, "", "leaving clears the cursor")
    }

    function test_dragsStopAtTheLimits_data() {
        return [
            { tag: "seam 0 right by 100", x: 155, degrees: 100, seam: 0, mid: -72.5, width: 25 },
            { tag: "seam 0 left by 10", x: 155, degrees: -10, seam: 0, mid: -102.5, width: 25 },
            { tag: "seam 0 right by 5", x: 155, degrees: 5, seam: 0, mid: -97.5, width: 25 },
            { tag: "seam 1's right edge left by 30", x: xOf(-30), degrees: -30, seam: 1,
              mid: -54, width: 2 },
            { tag: "seam 1's right edge right by 50", x: xOf(-30), degrees: 50, seam: 1,
              mid: -30, width: 50 },
            { tag: "seam 1's left edge right by 30", x: xOf(-55), degrees: 30, seam: 1,
              mid: -31, width: 2 },
            { tag: "seam 1's left edge left by 5, already at its lowest", x: xOf(-55),
              degrees: -5, seam: 1, mid: -42.5, width: 25 },
            { tag: "seam 2's left edge left by 5", x: xOf(30), degrees: -5, seam: 2,
              mid: 40, width: 30 },
        ]
    }

    function test_dragsStopAtTheLimits(data) {
        var view = makeView().view
        drag(view, data.x, data.degrees)
        compare(view.seamMidPoints[data.seam], data.mid)
        compare(view.seamWidths[data.seam], data.width)
        for (var i = 0; i < 4; ++i) {
            if (i !== data.seam) {
                compare(view.seamMidPoints[i], factoryMids[i])
                compare(view.seamWidths[i], 25)
            }
        }
        compare(view.offset, 0, "no pan")
    }

    function test_panning() {
        var view = makeView().view
        var pans = [[100, 65], [-100, -65], [10, 10]]
        for (var i = 0; i < pans.length; ++i) {
            view.panViewTo(pans[i][0])
            compare(view.offset, pans[i][1])
        }
        view.offset = 0
        drag(view, 200, 20)
        compare(view.offset, 20, "a drag between seams pans")
        compare(view.seamMidPoints, factoryMids)
        compare(view.relativeOffset, 20 / 360)

        view.showSeams = false
        drag(view, 155, -50)
        compare(view.offset, -30, "with the seams hidden any drag pans")
        compare(view.seamMidPoints, factoryMids)
    }

    function test_doubleClickLooksThere() {
        var view = makeView().view
        mouseDoubleClickSequence(view, 360, 200)
        compare(CallLog.named("enableQuendaView"), ["enableQuendaView(0, 0)"])
        CallLog.clear()
        mouseDoubleClickSequence(view, 180, 0)
        compare(CallLog.named("enableQuendaView"), ["enableQuendaView(90, 90)"])
        compare(view.hoveredSeam, -1)
        CallLog.clear()
        view.showSeams = false
        view.offset = 10
        mouseDoubleClickSequence(view, 380, 300)
        compare(CallLog.named("enableQuendaView"), ["enableQuendaView(0, -45)"])
    }

    function test_assetWithoutSeamsGetsTheFactorySeams() {
        var made = makeView()
        made.view.seamMidPoints = [-100, -40, 40, 100]
        var asset = withAsset(made, {})
        compare(CallLog.entries, [
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5]}, "", true, false)',
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5],"seamWidths":[25,25,25,25]}, "", true, false)',
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5],"seamWidths":[25,25,25,25],"backseamConvergence":1}, "", true, false)',
        ])
        compare(asset.undoList.length, 0)
        compare(made.view.seamMidPoints, factoryMids)
        verify(made.view.seamMidPoints !== made.view.seamMidPointsDefault, "a copy")
    }

    function test_storedSeamsAndConvergenceAreLoaded() {
        var made = makeView()
        withAsset(made, { seamMidPoints: [-100, -40, 40, 100], seamWidths: [10, 12, 14, 16],
                          backseamConvergence: 1.25 })
        compare(made.view.seamMidPoints, [-100, -40, 40, 100])
        compare(made.view.seamWidths, [10, 12, 14, 16])
        compare(made.host.multiCameraView.stitchPreviewBackseamConvergence, 1.25)
        compare(CallLog.named("setCustomSettings"), [], "nothing to write back")
    }

    function test_pressStoresAndReleaseHandsOneUndoStep() {
        var made = makeView()
        var asset = withAsset(made, { seamMidPoints: factoryMids, seamWidths: factoryWidths,
                                      backseamConvergence: 1 })
        CallLog.clear()
        hover(made.view, 200)
        mouseClick(made.view, 200, 200)
        compare(CallLog.entries, [
            "storeCustomSettings()",
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5],"seamWidths":[25,25,25,25],"backseamConvergence":1}, "Adjust seams", true, true)',
        ], "a plain click too")
        compare(asset.undoList.length, 1)
        compare(asset.undoList[0].reason, "Adjust seams")
    }

    // The asset's stored lists change only through what the view hands the host, and the undo
    // step it gets takes the seams back to where they were at the press.
    function test_dragLeavesTheStoredListsToTheHost() {
        var made = makeView()
        var asset = withAsset(made, { seamMidPoints: factoryMids, seamWidths: factoryWidths,
                                      backseamConvergence: 1 })
        var storedMids = asset.customSettings.seamMidPoints
        var storedWidths = asset.customSettings.seamWidths
        verify(made.view.seamMidPoints !== storedMids, "loaded as a copy")
        CallLog.clear()

        hover(made.view, 155)
        mousePress(made.view, 155, 200)
        mouseMove(made.view, 175, 200, -1, Qt.LeftButton)
        compare(storedMids, factoryMids, "the stored array is never edited in place")
        compare(CallLog.named("setCustomSettings"),
                ['setCustomSettings(assetProvider, {"seamMidPoints":[-92.5,-42.5,42.5,102.5],"seamWidths":[25,25,25,25],"backseamConvergence":1}, "", true, false)'])
        compare(asset.customSettings.seamMidPoints, [-92.5, -42.5, 42.5, 102.5])
        var handed = CallLog.calls[CallLog.calls.length - 1].args[1].seamMidPoints
        verify(handed !== made.view.seamMidPoints, "the host gets a copy")
        mouseRelease(made.view, 175, 200)
        compare(storedWidths, factoryWidths)

        compare(asset.undoList.length, 1)
        compare(asset.undoList[0].settings.seamMidPoints, factoryMids, "the before-state")
        asset.undo()
        compare(asset.customSettings.seamMidPoints, factoryMids)
        compare(made.view.seamMidPoints, factoryMids, "reloaded on the notification")
    }

    function test_midPointsWithoutWidthsGetTheFactoryWidths() {
        var made = makeView()
        var asset = withAsset(made, { seamMidPoints: [-100, -40, 40, 100], backseamConvergence: 2 })
        compare(made.view.seamMidPoints, [-100, -40, 40, 100])
        compare(made.view.seamWidths, factoryWidths)
        compare(CallLog.entries, [
            'setCustomSettings(assetProvider, {"seamMidPoints":[-100,-40,40,100],"backseamConvergence":2,"seamWidths":[25,25,25,25]}, "", true, false)'])
        compare(asset.undoList.length, 0)
        compare(seamItems(made.view).length, 4, "the overlay has its seams")
        drag(made.view, xOf(-100), 5)
        compare(made.view.seamMidPoints[0], -95, "and they can be edited")
    }

    function test_ownStoresDuringAPressAreNotReloaded() {
        var made = makeView()
        var asset = withAsset(made, { seamMidPoints: factoryMids, seamWidths: factoryWidths,
                                      backseamConvergence: 1 })
        hover(made.view, 200)
        mousePress(made.view, 200, 200)
        // The press alone keeps the view's own values; no outside reset is involved.
        asset.setCustomSettings(made.host.assetProvider,
                                { seamMidPoints: [-99, -40, 40, 100], seamWidths: factoryWidths },
                                "", true, false)
        compare(made.view.seamMidPoints, factoryMids, "not reloaded while pressed")
        made.view.seamsUpdatingExternally = true
        asset.setCustomSettings(made.host.assetProvider,
                                { seamMidPoints: [-100, -40, 40, 100], seamWidths: factoryWidths },
                                "", true, false)
        compare(made.view.seamMidPoints, factoryMids, "not reloaded while pressed and reset")
        verify(!made.view.seamsUpdatingExternally, "the flag is cleared")
        mouseRelease(made.view, 200, 200)

        // After an outside reset exactly one notification is passed over.
        made.view.seamsUpdatingExternally = true
        asset.setCustomSettings(made.host.assetProvider,
                                { seamMidPoints: [-100, -40, 40, 100], seamWidths: factoryWidths },
                                "", true, false)
        compare(made.view.seamMidPoints, factoryMids)
        asset.setCustomSettings(made.host.assetProvider,
                                { seamMidPoints: [-101, -40, 40, 100], seamWidths: factoryWidths },
                                "", true, false)
        compare(made.view.seamMidPoints, [-101, -40, 40, 100])
    }

    function test_withoutAssetAReleaseOnlySignals() {
        var view = makeView().view
        var mids = 0, widths = 0
        view.seamMidPointsChanged.connect(function() { ++mids })
        view.seamWidthsChanged.connect(function() { ++widths })
        hover(view, 200)
        mouseClick(view, 200, 200)
        compare([mids, widths], [1, 1])
        compare(CallLog.entries, [])
        view.setCustomSetting("backseamConvergence", 2, "Adjust backseam")
        compare(CallLog.entries, [])
    }

    function test_setCustomSettingComparesByContent() {
        var made = makeView()
        var asset = withAsset(made, { seamMidPoints: factoryMids, seamWidths: factoryWidths,
                                      backseamConvergence: 1 })
        CallLog.clear()
        made.view.setCustomSetting("seamMidPoints", factoryMids.slice(), "", true, false)
        made.view.setCustomSetting("backseamConvergence", 1, "Adjust backseam")
        compare(CallLog.entries, [], "equal values are not stored again")
        made.view.setCustomSetting("backseamConvergence", 1.5, "Adjust backseam")
        compare(CallLog.entries, [
            'setCustomSettings(assetProvider, {"seamMidPoints":[-102.5,-42.5,42.5,102.5],"seamWidths":[25,25,25,25],"backseamConvergence":1.5}, "Adjust backseam", false, true)'])
        compare(asset.undoList[0].settings.backseamConvergence, 1, "the before-state kept")
    }

    // Overlay.
    function test_seamAreasAndValueLabels() {
        var view = makeView().view
        var seam = seamItems(view)[0]
        var corner = seam.mapToItem(view, 0, 0)
        compare([corner.x, corner.y, seam.width, seam.height], [130, 40, 50, 360])
        var left = textOf(seam, "-115")
        var right = textOf(seam, "-90")
        verify(left && right)
        fuzzyCompare(left.mapToItem(view, left.width / 2, 0).x, 130, 0.5)
        fuzzyCompare(right.mapToItem(view, right.width / 2, 0).x, 180, 0.5)
        compare(left.mapToItem(view, 0, 0).y, 20)

        // Texts are placed on whole pixels: centres within half a pixel.
        var sideL = textOf(view, "Side L")
        fuzzyCompare(sideL.mapToItem(view, sideL.width / 2, 0).x, 125, 0.5)
        view.offset = 10
        compare(seam.mapToItem(view, 0, 0).x, 150)
        compare(seamItems(view)[3].mapToItem(view, 0, 0).x, 2 * (180 + 90 + 10))
        fuzzyCompare(sideL.mapToItem(view, sideL.width / 2, 0).x, 145, 0.5)
        var back = findAll(view, function(item) { return item.text === "BACK    BACK" })
        compare(back.length, 2)
        fuzzyCompare(back[1].mapToItem(view, back[1].width / 2, 0).x, 740, 0.5)

        view.offset = 0
        view.showLefteye = false
        var sideR = textOf(view, "Side R")
        fuzzyCompare(sideR.mapToItem(view, sideR.width / 2, 0).x, 595, 0.5)
    }

    function test_edgeMarkersOfTheHoveredSeam() {
        var view = makeView().view
        var seam = seamItems(view)[1]
        var lines = edgeLines(seam)
        compare(lines.length, 2)
        verify(!lines[0].visible && !lines[1].visible)
        hover(view, xOf(-42.5))
        verify(lines[0].visible && lines[1].visible, "body: both lines")
        verify(!lines[0].children[0].visible && !lines[1].children[0].visible, "without handles")
        hover(view, xOf(-30))
        verify(!lines[0].visible && lines[1].visible, "right edge: the right line")
        var handle = lines[1].children[0]
        verify(handle.visible)
        compare([handle.width, handle.height], [3, 20])
        compare(lines[1].height, seam.height + 3)
        verify(!edgeLines(seamItems(view)[0])[1].visible, "other seams show none")
    }

    function test_unusedSeamIsFaint() {
        var view = makeView().view
        var areaOf = function(i) { return seamItems(view)[i].children[0] }
        var labelOpacity = function(i) { return textOf(seamItems(view)[i], seamItems(view)[i].seamLeftPoint.toFixed(0)).opacity }
        compare([areaOf(0).opacity, areaOf(1).opacity, areaOf(3).opacity], [0.1, 0.3, 0.3])
        compare([labelOpacity(0), labelOpacity(1), labelOpacity(3)], [0, 1, 1])
        hover(view, xOf(-102.5))
        compare(labelOpacity(0), 1, "values while hovered")

        view.showLefteye = false
        hover(view, 200)
        compare([areaOf(0).opacity, areaOf(3).opacity], [0.3, 0.1])
        compare([labelOpacity(0), labelOpacity(3)], [1, 0])
        hover(view, xOf(102.5))
        compare(labelOpacity(3), 1)
    }

    function test_hiddenAndFlipped() {
        var view = makeView().view
        var band = findAll(view, function(item) { return item.height === 40 && item.parent === view })[0]
        var texts = findAll(view, function(item) { return item.font !== undefined })
        compare(texts.length, 8 + 6)
        compare(band.y, 0)

        view.viewIsFlipped = true
        compare(band.y, 360)
        compare(seamItems(view)[0].mapToItem(view, 0, 0).y, 0)
        for (var i = 0; i < texts.length; ++i)
            compare(texts[i].rotation, 180, texts[i].text)

        view.showSeams = false
        verify(!band.visible)
        var seams = seamItems(view)
        for (i = 0; i < seams.length; ++i)
            verify(!seams[i].visible)
        verify(!textOf(view, "Side L").parent.visible)
    }
}
