import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "fixtures"
import VekTesting 1.0
import "../../controls/tests/item_search.js" as ItemSearch

// The view-control strip inside the camera view, with and without a camera host controlling a
// remote camera: which groups the row holds, what the buttons call and show, when the strip
// shows itself, and the panels its two value buttons open.
TestCase {
    id: testCase
    name: "ViewControls"
    width: 1000
    height: 500
    visible: true
    when: windowShown

    Component { id: localHost; CameraHost { width: 1000; height: 400 } }
    Component { id: remoteHost; RemoteCameraHost { width: 1000; height: 400 } }
    Component { id: dialogArea; Item { width: 1000; height: 400 } }

    property var host
    property var strip
    property real created

    // A strip as the camera view makes it, standing in for the view's stub.
    function makeStrip(hostComponent, stripProps, hostProps) {
        host = createTemporaryObject(hostComponent, testCase, hostProps || {})
        verify(host)
        var props = { width: host.width, height: 70, y: 300 }
        for (var key in stripProps || {})
            props[key] = stripProps[key]
        created = Date.now()
        strip = host.fixtureCreate("qrc:/ViewControls.qml", props)
        verify(strip)
        host.viewControls = strip
        mouseMove(testCase, 5, 480)
        CallLog.clear()
        return strip
    }

    function row() { return strip.children[2] }
    function group(title) {
        return ItemSearch.find(row(), function(item) {
            return item.text === title && item.contentSpacing !== undefined
        })
    }
    function button(image) {
        return ItemSearch.find(row(), function(item) {
            return item.togglable !== undefined && String(item.source).indexOf(image) >= 0
        })
    }
    function extendingButton(textStart) {
        return ItemSearch.find(row(), function(item) {
            return item.extendingEnabled !== undefined && item.text.indexOf(textStart) === 0
        })
    }
    function slider() {
        return ItemSearch.find(row(), function(item) { return item.valueModifiedByUser !== undefined })
    }
    function valueText() {
        return ItemSearch.find(slider(), function(item) { return /^\d\.\d+$/.test(item.text) })
    }
    function isSelected(b) { return String(b.source).indexOf("selected") >= 0 }

    function clickCentre(item) { mouseClick(item, item.width / 2, item.height / 2) }
    function hoverCentre(item) { mouseMove(item, item.width / 2, item.height / 2) }
    function leave() { mouseMove(testCase, 5, 480) }

    // What the row shows, left to right: group titles, "slider" and "spacer".
    function rowEntries() {
        var entries = []
        var items = row().children
        for (var i = 0; i < items.length; ++i) {
            var item = items[i]
            if (!item.visible)
                continue
            if (item.contentSpacing !== undefined)
                entries.push(item.text)
            else if (item.valueModifiedByUser !== undefined)
                entries.push("slider")
            else
                entries.push("spacer")
        }
        return entries
    }

    function stitchedPreview() { host.viewMode.state = host.viewMode.multiCameraStitchPreviewModeState }

    function test_rowInEachSetting_data() {
        return [
            { tag: "local", host: localHost,
              entries: ["CLIPPING", "VIEW-MODE", "EYES", "SEAMS", "slider", "spacer", "MAXIMIZE"] },
            { tag: "local with the illuminant preview", host: localHost, illuminant: true,
              entries: ["PREVIEW ILLUMINANT", "CLIPPING", "VIEW-MODE", "EYES", "SEAMS", "slider",
                        "spacer", "MAXIMIZE"] },
            { tag: "remote", host: remoteHost,
              entries: ["SOURCE", "LEVEL", "ROTATE", "FREEZE", "CLIPPING", "VIEW-MODE", "EYES",
                        "SEAMS"] },
        ]
    }

    // The groups a setting shows stand 24 px apart, centred in the strip.
    function test_rowInEachSetting(data) {
        makeStrip(data.host, {}, { illuminantOverrideVisible: !!data.illuminant })
        compare(strip.isRemote, data.host === remoteHost)
        compare(strip.enableSourceSelection, data.host === remoteHost)
        compare(strip.isReceivingFrames, true)
        compare(rowEntries(), data.entries)
        var items = []
        for (var i = 0; i < row().children.length; ++i)
            if (row().children[i].visible)
                items.push(row().children[i])
        for (i = 1; i < items.length; ++i)
            compare(items[i].x, items[i - 1].x + items[i - 1].width + 24, "closed up")
        compare(strip.rowX, row().x)
        fuzzyCompare(row().x + row().width / 2, strip.width / 2, 0.5)
        compare(row().y, 6)
    }

    function test_hiddenUntilHoveredOrForced_data() {
        return [
            { tag: "local", host: localHost },
            { tag: "remote", host: remoteHost },
        ]
    }

    function test_hiddenUntilHoveredOrForced(data) {
        makeStrip(data.host)
        wait(300)
        compare(strip.opacity, 0)
        strip.hovered = true
        tryCompare(strip, "opacity", 1, 3000)
        strip.hovered = false
        tryCompare(strip, "opacity", 0, 3000)
        strip.forceShow = true
        tryCompare(strip, "opacity", 1, 3000)
    }

    // Without frames only the source group stays usable.
    function test_remoteWithoutFrames() {
        makeStrip(remoteHost)
        stitchedPreview()
        host.frameSourceControl.receivingFrames = false
        compare(strip.isReceivingFrames, false)
        compare(group("SOURCE").enabled, true)
        for (var title of ["LEVEL", "ROTATE", "FREEZE", "CLIPPING", "VIEW-MODE", "EYES", "SEAMS"])
            compare(group(title).enabled, false, title)
        host.frameSourceControl.receivingFrames = true
        for (title of ["LEVEL", "ROTATE", "FREEZE", "CLIPPING", "VIEW-MODE", "EYES", "SEAMS"])
            compare(group(title).enabled, true, title)
    }

    function test_sourceButtons_data() {
        var wifiHelp = 'showHelpMessage("To monitor over WIFI, please connect to camera via WIFI first.")'
        var sdiHelp = 'showHelpMessage("To monitor over SDI, please install a SDI adapter first.")'
        return [
            { tag: "no Wi-Fi source", image: "icon-wifi-preview", available: "wifiSourceAvailable",
              on: false, log: [wifiHelp] },
            { tag: "Wi-Fi source", image: "icon-wifi-preview", available: "wifiSourceAvailable",
              on: true, log: ["activateFirstWifiSource()"] },
            { tag: "no SDI source", image: "icon-sdi-preview", available: "sdiSourceAvailable",
              on: false, log: [sdiHelp] },
            { tag: "SDI source", image: "icon-sdi-preview", available: "sdiSourceAvailable",
              on: true, log: ["activateFirstSdiSource()"] },
        ]
    }

    // A disabled source button's overlay takes the click and explains; an enabled one activates.
    function test_sourceButtons(data) {
        makeStrip(remoteHost, { forceShow: true })
        host.frameSourceControl[data.available] = data.on
        var b = button(data.image)
        compare(b.enabled, data.on)
        CallLog.clear()
        clickCentre(b)
        compare(CallLog.entries, data.log)
        compare(b.toggled, data.on, "lit once its device is the active one")
        compare(String(b.source).indexOf(data.on ? "-on.png" : "-off.png") >= 0, true)
    }

    function test_levelButtonAndStillImage() {
        makeStrip(remoteHost, { forceShow: true })
        var level = button("icon-spirit-level-34")
        clickCentre(level)
        compare(host.enablePitchRoll, true)
        compare(CallLog.named("enableMotionData"), ["enableMotionData(true)"])
        verify(isSelected(level))
        compare(level.toggled, true)

        // A still picture switches pitch and roll off and locks the level until it ends.
        CallLog.clear()
        clickCentre(button("icon-stillimage-34"))
        compare(host.frameSourceControl.stillImageRequested, true)
        compare(host.enablePitchRoll, false)
        compare(level.enabled, false)
        compare(level.toggled, false)
        compare(CallLog.named("enableMotionData"), [], "the camera's motion data is left alone")
        host.frameSourceControl.stillImageRequested = false
        compare(level.enabled, true)
        clickCentre(level)
        compare(host.enablePitchRoll, true)
        compare(CallLog.named("enableMotionData"), ["enableMotionData(true)"])
    }

    // The rotate button follows the camera view after a click as before it.
    function test_rotateFollowsTheCameraView() {
        makeStrip(remoteHost, { forceShow: true })
        var rotate = button("icon-rotate-horizontal")
        clickCentre(rotate)
        compare(host.flipViews, true)
        verify(String(rotate.source).indexOf("-back.png") >= 0)
        host.flipViews = false
        compare(rotate.toggled, false)
        clickCentre(rotate)
        compare(host.flipViews, true, "a click always flips the view")
    }

    // State changes show the strip only after the first second, and only when nothing else
    // already shows it.
    function test_buttonStateChangeShowsTheStrip() {
        makeStrip(localHost)
        var timeout = host.hoverTimeout
        wait(Math.max(0, 500 - (Date.now() - created)))
        host.overExposureToggled = true
        if (Date.now() - created < 950) {
            compare(strip.hovered, false, "ignored during the first second")
            compare(timeout.running, false)
        }
        wait(Math.max(0, 1100 - (Date.now() - created)))
        host.overExposureToggled = false
        compare(strip.hovered, true)
        compare(timeout.running, true, "the camera view's timeout restarted")
        tryCompare(strip, "hovered", false, 2000, "and that timeout hides it")

        // With the pointer over the camera view.
        mouseMove(host, 100, 100)
        tryCompare(host.cameraViewMouseArea, "containsMouse", true)
        strip.hovered = false
        host.middleExposureToggled = true
        compare(strip.hovered, false)
        compare(timeout.running, false)
        leave()
        tryCompare(host.cameraViewMouseArea, "containsMouse", false)
        tryCompare(timeout, "running", false, 2000)

        // While forced to show.
        strip.forceShow = true
        strip.hovered = false
        host.middleExposureToggled = false
        compare(strip.hovered, false)
        compare(timeout.running, false)
    }

    // The fade takes the camera view's animation duration; a strip shown from the start shows
    // at once.
    function test_fadeOnlyAfterCompletion() {
        makeStrip(localHost, { forceShow: true })
        compare(strip.opacity, 1, "shown at once")
        var start = Timing.clock(testCase)
        strip.forceShow = false
        var hidden = Timing.msUntil(testCase, function() { return strip.opacity === 0 }, start, 3000)
        verify(hidden >= 360, "fades over 400 ms: " + hidden)
        start = Timing.clock(testCase)
        strip.hovered = true
        var shown = Timing.msUntil(testCase, function() { return strip.opacity === 1 }, start, 3000)
        verify(shown >= 360, "fades in over 400 ms: " + shown)
    }

    function isWarning(item) { return item.sourceComponent !== undefined && item.active !== undefined }

    function test_warningGoesToTheDialogArea() {
        makeStrip(localHost)
        verify(isWarning(strip.children[3]), "stays in the strip without a dialog area")
        var area = createTemporaryObject(dialogArea, testCase)
        host = createTemporaryObject(localHost, testCase, { dialogContainer: area })
        strip = host.fixtureCreate("qrc:/ViewControls.qml", { width: host.width, height: 70 })
        compare(strip.children.length, 3)
        compare(area.children.length, 1)
        verify(isWarning(area.children[0]))
        compare(area.children[0].width, area.width, "covers the dialog area")
    }

    // Entering the headset mode switches all three zebras off, in order, and they stay off.
    function test_headsetModeClearsTheZebras() {
        makeStrip(localHost)
        host.overExposureToggled = true
        host.underExposureToggled = true
        host.middleExposureToggled = true
        var order = []
        host.overExposureToggledChanged.connect(function() { order.push("over") })
        host.underExposureToggledChanged.connect(function() { order.push("under") })
        host.middleExposureToggledChanged.connect(function() { order.push("middle") })
        host.viewMode.state = host.viewMode.hmdModeState
        compare(group("CLIPPING").enabled, false)
        compare(order, ["over", "under", "middle"])
        compare([host.overExposureToggled, host.underExposureToggled, host.middleExposureToggled],
                [false, false, false])
        host.viewMode.state = host.viewMode.multiCameraFisheyeModeState
        compare(group("CLIPPING").enabled, true)
        compare([host.overExposureToggled, host.underExposureToggled, host.middleExposureToggled],
                [false, false, false])
    }

    function illuminantReady() {
        host.illuminantOverrideVisible = true
        host.illuminantOverrideEnabled = true
        host.illuminantOverrideToggled = true
        host.middleExposureToggled = true
        waitForItemPolished(row())
    }

    // One panel at a time, whichever opens second.
    function test_adjustButtonsOpenOnePanelAtATime() {
        makeStrip(localHost, { forceShow: true })
        illuminantReady()
        var zebra = extendingButton("49-52")
        var illuminant = extendingButton("5000 K")
        verify(zebra && illuminant)
        compare(strip.clipMiddleAdjustButton, zebra)
        compare(strip.illuminantOverrideAdjustButton, illuminant)
        clickCentre(illuminant)
        compare([illuminant.extended, host.illuminantOverrideExtended], [true, true])
        clickCentre(zebra)
        compare([zebra.extended, host.middleZebraExtended], [true, true])
        compare([illuminant.extended, host.illuminantOverrideExtended], [false, false])
        clickCentre(illuminant)
        compare([illuminant.extended, host.illuminantOverrideExtended], [true, true])
        compare([zebra.extended, host.middleZebraExtended], [false, false])
        clickCentre(illuminant)
        compare(host.illuminantOverrideExtended, false)
    }

    // Turning the illuminant preview off closes its panel; turning it on leaves it closed.
    function test_illuminantToggleClosesItsPanel() {
        makeStrip(localHost, { forceShow: true })
        illuminantReady()
        var toggle = button("icon-illuminant-34")
        var adjust = extendingButton("5000 K")
        clickCentre(adjust)
        compare(host.illuminantOverrideExtended, true)
        clickCentre(toggle)
        compare(host.illuminantOverrideToggled, false)
        compare([adjust.extended, host.illuminantOverrideExtended], [false, false])
        compare(adjust.extendingEnabled, false)
        clickCentre(toggle)
        compare(host.illuminantOverrideToggled, true)
        compare([adjust.extended, host.illuminantOverrideExtended], [false, false])
    }

    function test_clippingHoverPreviews_data() {
        return [
            { tag: "over", image: "icon-clipping-high-34", flag: "overExposureHovered",
              toggle: "overExposureToggled", call: "toggleShowOverexposure()" },
            { tag: "under", image: "icon-clipping-low-34", flag: "underExposureHovered",
              toggle: "underExposureToggled", call: "toggleShowUnderexposure()" },
            { tag: "middle", image: "icon-zebra-34", flag: "middleExposureHovered",
              toggle: "middleExposureToggled", call: "toggleShowMiddleexposure()" },
        ]
    }

    // Hovering lights the icon and previews the zebra without switching it on; a click asks
    // the camera view to switch it.
    function test_clippingHoverPreviews(data) {
        makeStrip(localHost)
        var b = button(data.image)
        hoverCentre(b)
        compare(strip[data.flag], true)
        verify(isSelected(b))
        compare(host[data.toggle], false)
        compare(strip.forceShow, true, "held shown")
        leave()
        compare(strip[data.flag], false)
        verify(!isSelected(b))
        compare(strip.forceShow, false)
        clickCentre(b)
        compare(CallLog.entries, [data.call])
    }

    function sliderHandle() {
        var s = slider()
        return { item: s, x: 6, y: s.height / 2 }
    }

    function test_dockedHoverLeavesForceShowAlone_data() {
        return [
            { tag: "clipping button", target: "clip" },
            { tag: "zebra range button", target: "zebra" },
            { tag: "illuminant value button", target: "illuminant" },
            { tag: "slider handle", target: "slider" },
        ]
    }

    function test_dockedHoverLeavesForceShowAlone(data) {
        makeStrip(localHost)
        illuminantReady()
        stitchedPreview()
        var at
        if (data.target === "clip")
            at = { item: button("icon-clipping-low-34"), x: 17, y: 17 }
        else if (data.target === "slider")
            at = sliderHandle()
        else {
            var b = extendingButton(data.target === "zebra" ? "49-52" : "5000 K")
            at = { item: b, x: b.width / 2, y: 17 }
        }
        // Not docked the control holds the strip shown...
        mouseMove(at.item, at.x, at.y)
        compare(strip.forceShow, true)
        leave()
        compare(strip.forceShow, false)
        // ...docked that is the camera view's business.
        host.dockViewControls = true
        strip.forceShow = true
        mouseMove(at.item, at.x, at.y)
        leave()
        compare(strip.forceShow, true)
        strip.forceShow = false
        mouseMove(at.item, at.x, at.y)
        compare(strip.forceShow, false)
    }

    function test_convergenceFollowsTheMultiCameraView() {
        makeStrip(localHost, { forceShow: true })
        stitchedPreview()
        var s = slider()
        compare(valueText().text, "1.000")
        compare([s.min, s.max, s.width, s.isOverlay], [1, 1.09, 80, true])
        host.multiCameraView.stitchPreviewBackseamConvergence = 1.09
        compare(s.value, 1.09)
        compare(valueText().text, "1.090")
        compare(CallLog.entries, ["setStitchPreviewBackseamConvergence(1.09, false)"])

        // A drag previews every step and saves at the end.
        CallLog.clear()
        var h = sliderHandle()
        var x = 6 + (s.width - 12)   // the handle at the right end
        mousePress(s, x, h.y)
        mouseMove(s, x - 20, h.y)
        mouseMove(s, x - 40, h.y)
        mouseRelease(s, x - 40, h.y)
        var calls = CallLog.named("setStitchPreviewBackseamConvergence")
        verify(calls.length >= 2, calls)
        verify(s.value < 1.09 && s.value > 1, s.value)
        for (var i = 0; i < calls.length - 1; ++i)
            verify(/, false\)$/.test(calls[i]), calls[i])
        compare(calls[calls.length - 1], "setStitchPreviewBackseamConvergence(" + s.value + ", true)")
        compare(valueText().text, s.value.toFixed(3))
    }

    function test_stitchPreviewOffDisablesItsControls() {
        makeStrip(localHost, { forceShow: true })
        var s = slider()
        compare(s.enabled, false)
        tryCompare(s, "opacity", Style.color.disabled, 2000)
        for (var title of ["EYES", "SEAMS", "MAXIMIZE"])
            compare(group(title).enabled, false, title)
        stitchedPreview()
        compare(s.enabled, true)
        tryCompare(s, "opacity", 1, 2000)
        for (title of ["EYES", "SEAMS", "MAXIMIZE"])
            compare(group(title).enabled, true, title)
    }

    function test_seamHighlightsAndReset() {
        makeStrip(localHost, { forceShow: true })
        stitchedPreview()
        var highlight = button("icon-seams-34")
        var reset = button("icon-seams-reset-34")
        compare([reset.width, reset.height], [20, 20])
        compare(reset.enabled, false)
        clickCentre(reset)
        compare(CallLog.entries, [])
        clickCentre(highlight)
        compare(CallLog.entries, ["enableStitchPreviewHighlights()"])
        compare(reset.enabled, true)
        clickCentre(reset)
        compare(CallLog.named("resetSeamsPositions"), ["resetSeamsPositions()"])
        clickCentre(highlight)
        compare(CallLog.named("disableStitchPreviewHighlights"), ["disableStitchPreviewHighlights()"])
        compare(reset.enabled, false)
    }

    // The maximize button and the multi-camera view's crop mode follow each other, clicks or not.
    function test_maximizeMirrorsCropMode() {
        makeStrip(localHost, { forceShow: true })
        stitchedPreview()
        var maximize = button("icon-expand-34")
        host.multiCameraView.stitchPreviewCropMode = true
        compare(maximize.toggled, true)
        verify(String(maximize.source).indexOf("icon-contract-34") >= 0)
        clickCentre(maximize)
        compare(host.multiCameraView.stitchPreviewCropMode, false)
        clickCentre(maximize)
        compare(host.multiCameraView.stitchPreviewCropMode, true)
        host.multiCameraView.stitchPreviewCropMode = false
        compare(maximize.toggled, false)
        host.multiCameraView.stitchPreviewCropMode = true
        compare(maximize.toggled, true)
    }

    function test_viewModeButtons() {
        makeStrip(localHost, { forceShow: true })
        var rectilinear = button("icon-rectilinear-34")
        var fisheye = button("icon-fisheye-34")
        compare([rectilinear.toggled, fisheye.toggled], [false, true])
        clickCentre(rectilinear)
        compare(CallLog.entries, ["enableStitchPreview()"])
        stitchedPreview()
        compare([rectilinear.toggled, fisheye.toggled], [true, false])
        clickCentre(fisheye)
        compare(CallLog.named("enableFisheye"), ["enableFisheye()"])
        host.forcedToPannableMode = true
        compare([rectilinear.enabled, fisheye.enabled], [false, false])
        host.forcedToPannableMode = false
        host.viewMode.state = host.viewMode.hmdModeState
        compare([rectilinear.enabled, fisheye.enabled], [false, false])
    }

    function test_headsetButton() {
        makeStrip(localHost, { forceShow: true })
        var hmd = button("icon-hmd-o")
        compare(hmd.enabled, false)
        var warning = strip.children[3]
        compare(warning.active, false)
        clickCentre(hmd)
        compare(warning.active, true)
        verify(ItemSearch.findText(warning.item, "Head-mount display view not available")
               || warning.item.text === "Head-mount display view not available")
        compare(CallLog.named("enableHmd"), [])
        warning.active = false

        // With a headset the click asks for the headset view; the button shows the view as it is.
        host.hmdIsAvailable = true
        compare(hmd.enabled, true)
        clickCentre(hmd)
        compare(CallLog.entries, ["enableHmd()"])
        compare(warning.active, false)
        compare(hmd.toggled, false, "not on until the camera view says so")
        host.viewMode.state = host.viewMode.hmdModeState
        compare(hmd.toggled, true)
        CallLog.clear()
        clickCentre(hmd)
        compare(CallLog.entries, ["disableHmd()"])
        compare(hmd.toggled, true)
    }

    function test_eyeButtons() {
        makeStrip(localHost, { forceShow: true })
        stitchedPreview()
        var left = button("icon-lefteye-34")
        var right = button("icon-righteye-34")
        compare([left.toggled, right.toggled], [false, true])
        clickCentre(left)
        clickCentre(right)
        compare(CallLog.entries, ["enableStitchPreviewLefteye()", "enableStitchPreviewRighteye()"])
        host.stitchPreviewLefteye = true
        host.stitchPreviewRighteye = false
        compare([left.toggled, right.toggled], [true, false])
    }

    function test_grabsShownAndDocked_data() {
        return [
            { tag: "local", host: localHost, keep: "viewcontrols-local" },
            { tag: "remote", host: remoteHost, keep: "viewcontrols-remote" },
        ]
    }

    // Kept for looking at: the strip over mid-grey, shown, then docked with its background.
    function test_grabsShownAndDocked(data) {
        makeStrip(data.host, { forceShow: true }, { illuminantOverrideVisible: true })
        var backdrop = createTemporaryQmlObject(
            'import QtQuick 2.4; Rectangle { color: "#808080"; z: -1; anchors.fill: parent }', host)
        stitchedPreview()
        waitForRendering(strip)
        wait(Style.animations.disableAnimationDuration + 100)
        var shown = grabImage(strip)
        verify(shown.red(strip.width / 2, 2) === 128, "mid-grey behind an empty strip")
        shown.save(data.keep + "-shown.png")
        host.dockViewControls = true
        strip.backgroundColor = "#cc000000"
        waitForRendering(strip)
        var docked = grabImage(strip)
        verify(docked.red(2, 2) < 40, "the docked background")
        docked.save(data.keep + "-docked.png")
    }
}
