import QtQuick 2.5
import QtTest 1.1
import JOV 1.0
import "fixtures"
import VekTesting 1.0
import "../../controls/tests/item_search.js" as ItemSearch

// The camera main view inside its host, with the real grid, strip, panels, player and safety
// overlay: the view modes and their transitions, the mode functions and what they refuse, the
// view area and docking, the spirit level's hints and advice, and grabs of the four main modes.
// Transitions last `animationDuration` (400 ms); they are timed from the moment
// `transitionRunning` turns true to the moment it turns false, with a generous upper bound for
// a loaded machine.
TestCase {
    id: testCase
    name: "QuendaCameraView"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component { id: localHost; CameraViewHost {} }
    Component { id: remoteHost; RemoteCameraViewHost {} }
    Component { id: windowStub; QtObject { property Item contentItem: Item {} } }

    readonly property int duration: 400
    // Enough for any transition to end on a busy machine.
    readonly property int settle: duration + 2000

    property var host
    property var view

    function make(component) {
        host = createTemporaryObject(component || localHost, testCase)
        verify(host)
        view = host.fixtureView
        waitForRendering(host)
        CallLog.clear()
        return view
    }

    // The parts of the view that its document keeps by id.
    function grid() {
        return ItemSearch.find(view, function(item) { return item.cameraRepeater !== undefined })
    }
    function area() { return grid().parent }
    function singleArea() { return area().children[1] }
    function player() {
        return ItemSearch.find(view, function(item) { return item.switchView !== undefined })
    }
    function cover() { return ItemSearch.findText(view, "Viewing in HMD").parent.parent }
    function strip() {
        return ItemSearch.find(view, function(item) { return item.multiCameraY !== undefined })
    }
    function safetyOverlay() {
        return ItemSearch.find(view, function(item) {
            return item.dismiss !== undefined && item.parent === view
        })
    }
    function zebraPanel() {
        return ItemSearch.find(view, function(item) {
            return item.show !== undefined && item.height === 115
        })
    }
    function tile(index) { return grid().cameraRepeater.itemAt(index) }
    function selected() { return grid().selectedCameraView }
    function manager() { return view.multiCameraViewManager }
    function state() { return view.viewMode.state }

    function settled() {
        tryVerify(function() { return !view.transitionRunning }, settle)
    }

    // The view in `mode`, reached as a user would, with no transition running.
    function enter(mode) {
        if (mode === "grid")
            return
        if (mode === "tile" || mode === "player") {
            view.__openCamera(tile(2))
            settled()
        }
        if (mode === "stitched") {
            view.enableStitchPreview()
            settled()
        }
        if (mode === "player") {
            view.enableQuendaView(10, 20)
            settled()
        }
        if (mode === "headset") {
            view.enableHmd()
            settled()
        }
        compare(state(), {
            tile: "singleCameraFisheyeMode", stitched: "multiCameraStitchPreviewMode",
            player: "quendaMode", headset: "hmdMode" }[mode])
    }

    // Milliseconds `transitionRunning` stays true after `start` has begun a transition.
    function timeTransition(start) {
        var since = Date.now()
        var began = Timing.recordFirst(view.transitionRunningChanged,
                                       function() { return view.transitionRunning }, since)
        var ended = Timing.recordFirst(view.transitionRunningChanged,
                                       function() { return !view.transitionRunning }, since)
        start()
        verify(began.ms >= 0, "the transition runs")
        settled()
        verify(ended.ms >= 0, "the transition ends")
        return ended.ms - began.ms
    }

    // The scene's animation clock may count the frame interval in which an animation started,
    // so a transition can end up to a few frames early by the wall clock.
    readonly property int earlyFrames: 60

    function verifyAbout400(ms, what) {
        verify(ms >= duration - earlyFrames && ms < settle, what + " took " + ms + " ms")
    }

    function test_creation_data() {
        return [ { tag: "local", host: localHost }, { tag: "remote", host: remoteHost } ]
    }

    function test_creation(data) {
        make(data.host)
        compare(state(), "multiCameraFisheyeMode")
        verify(view.viewMode.multiCameraFisheyeMode)
        verify(view.fisheyeEnabled && !view.stitchPreviewEnabled && !view.hmdEnabled)
        verify(!view.transitionRunning)
        compare(selected(), tile(0))
        compare(view.viewMode.__previousState, "")
        compare(manager().activeCameras, MultiCameraViewManager.AllCameras)
        verify(manager().enabled)
        verify(ItemSearch.findText(tile(0), "Side L"), "the first tile is \"Side L\"")
        compare(view.dialogContainer, null, "no window, no dialog container")
    }

    function test_tileSideFollowsResizes_data() {
        return [
            { tag: "wide", width: 800, height: 600, side: 200 },
            { tag: "tall", width: 400, height: 600, side: 100 },
            { tag: "flat", width: 800, height: 300, side: 150 },
        ]
    }

    function test_tileSideFollowsResizes(data) {
        make()
        host.width = data.width
        host.height = data.height
        compare(view.__cameraSideLength, data.side)
        compare(tile(5).width, data.side)
    }

    function test_windowGivesTheDialogContainer() {
        make()
        var window = createTemporaryObject(windowStub, testCase)
        view.window = window
        compare(view.dialogContainer, window.contentItem)
        view.window = null
        compare(view.dialogContainer, window.contentItem, "kept when the window goes")
    }

    // Opening a tile and going back: it grows into the enlarged-tile area and shrinks back
    // into its cell.
    function test_openingATileAndBack() {
        make()
        var opened = tile(3)
        var cell = opened.view.parent
        verifyAbout400(timeTransition(function() {
            mouseDoubleClickSequence(opened, opened.width / 2, opened.height / 2)
        }), "opening by a double click on the tile")
        compare(state(), "singleCameraFisheyeMode")
        compare(selected(), opened)
        verify(!grid().visible, "the grid is hidden")
        compare(opened.view.parent, singleArea())
        compare([opened.view.x, opened.view.y, opened.view.width, opened.view.height],
                [0, 0, singleArea().width, singleArea().height])
        compare(singleArea().width, area().height, "the enlarged tile is a square")
        compare(manager().activeCameras, opened.view.camera)
        compare(manager().activeCameras, 4, "the host's number of camera 3")
        compare(strip().y, strip().bottomY)

        verifyAbout400(timeTransition(function() { view.minimize() }), "going back")
        compare(state(), "multiCameraFisheyeMode")
        verify(grid().visible && grid().opacity === 1)
        verify(!singleArea().visible)
        compare(opened.view.parent, cell)
        compare([opened.view.x, opened.view.y, opened.view.width, opened.view.height],
                [0, 0, cell.width, cell.height])
        compare(manager().activeCameras, MultiCameraViewManager.AllCameras)
        compare(strip().y, strip().multiCameraY)
    }

    // The grid and the stitched view cross-fade over one animation.
    function test_stitchedPreviewCrossFades() {
        make()
        var samples = []
        // Values strictly between 0 and 1 come only from the animation: the state machinery
        // itself writes only the two ends.
        grid().stitchPreviewEnabledChanged.connect(function() {
            samples.push(grid().stitchPreviewEnabled)
        })
        verifyAbout400(timeTransition(function() { view.enableStitchPreview() }),
                       "to the stitched preview")
        compare(state(), "multiCameraStitchPreviewMode")
        compare(grid().stitchPreviewEnabled, 1)
        verify(samples.some(function(v) { return v > 0 && v < 1 }), "animated: " + samples)
        verify(view.stitchPreviewEnabled && !view.fisheyeEnabled)
        compare(selected().view.opacity, 0)

        samples = []
        verifyAbout400(timeTransition(function() { view.enableFisheye() }), "back to the grid")
        compare(state(), "multiCameraFisheyeMode")
        compare(grid().stitchPreviewEnabled, 0)
        verify(samples.some(function(v) { return v > 0 && v < 1 }), "animated: " + samples)
        compare(selected().view.opacity, 1)
    }

    // The headset takes over at once from every mode and gives the mode back at once.
    function test_headsetIsInstant_data() {
        return [
            { tag: "from the grid", from: "grid", state: "multiCameraFisheyeMode",
              managerOn: true },
            { tag: "from the tile", from: "tile", state: "singleCameraFisheyeMode",
              managerOn: true },
            { tag: "from the stitched preview", from: "stitched",
              state: "multiCameraStitchPreviewMode", managerOn: true },
            { tag: "from the player", from: "player", state: "quendaMode", managerOn: false },
            { tag: "mirrored", from: "grid", state: "multiCameraFisheyeMode", managerOn: true,
              mirrored: true },
        ]
    }

    function test_headsetIsInstant(data) {
        make()
        enter(data.from)
        player().quendaView.pitch = 33
        player().quendaView.hmdMirroringEnabled = !!data.mirrored
        var playerShown = player().visible
        view.enableHmd()
        verify(!view.transitionRunning, "no animation")
        compare(state(), "hmdMode")
        verify(view.hmdEnabled)
        compare(player().quendaView.pitch, 0)
        compare(cover().visible, !data.mirrored, "the cover hides an unmirrored player")
        compare(cover().opacity, 1)
        verify(player().visible)
        verify(!manager().enabled)
        verify(player().viewInHMD, "the player went to the headset")

        view.disableHmd()
        verify(!view.transitionRunning, "no animation")
        compare(state(), data.state)
        verify(!cover().visible)
        compare(player().visible, playerShown)
        compare(manager().enabled, data.managerOn)
        verify(!player().viewInHMD)
    }

    // From the enlarged tile or the stitched preview the player turns before it fades in; from
    // the grid it opens at once, unturned.
    function test_playerOpensTurned_data() {
        return [
            { tag: "from the tile", from: "tile", turned: true, animated: true },
            { tag: "from the stitched preview", from: "stitched", turned: true, animated: true },
            { tag: "from the grid", from: "grid", turned: false, animated: false },
        ]
    }

    function test_playerOpensTurned(data) {
        make()
        enter(data.from)
        player().quendaView.yaw = 5
        player().quendaView.pitch = 6
        // The first step of the fade: values strictly between 0 and 1 come only from the
        // animation.
        var atFadeIn = null
        player().opacityChanged.connect(function() {
            if (player().opacity > 0 && player().opacity < 1 && atFadeIn === null)
                atFadeIn = [player().quendaView.yaw, player().quendaView.pitch]
        })
        view.enableQuendaView(120, -30)
        compare(view.transitionRunning, data.animated)
        settled()
        compare(state(), "quendaMode")
        compare(player().opacity, 1)
        compare(atFadeIn !== null, data.animated, "faded in")
        if (data.turned) {
            compare(atFadeIn, [120, -30], "turned before the fade")
        } else {
            compare([player().quendaView.yaw, player().quendaView.pitch], [5, 6])
        }
    }

    function test_nextAndPreviousCamera_data() {
        return [
            { tag: "next after the last", from: 7, step: "nextCamera", to: 0 },
            { tag: "previous before the first", from: 0, step: "prevCamera", to: 7 },
            { tag: "next", from: 2, step: "nextCamera", to: 3 },
        ]
    }

    function test_nextAndPreviousCamera(data) {
        make()
        view.__openCamera(tile(data.from))
        settled()
        // Sizes between the cell's and the enlarged area's come only from an animation.
        var cellWidth = tile(data.to).width
        var animated = false
        tile(data.to).view.widthChanged.connect(function() {
            var w = tile(data.to).view.width
            animated = animated || (w > cellWidth && w < singleArea().width)
        })
        view[data.step]()
        compare(state(), "nextSingleCamera")
        verify(!view.transitionRunning)
        view[data.step]()  // before the change has completed: no further step
        compare(selected(), tile(data.from), "the tile changes only on the next turn")
        tryCompare(view.viewMode, "state", "singleCameraFisheyeMode", 1000)
        compare(selected(), tile(data.to))
        verify(!animated, "no animation")
        compare(tile(data.to).view.parent, singleArea())
        compare(tile(data.to).view.width, singleArea().width)
        verify(tile(data.from).view.parent !== singleArea(), "the old tile went back")
        compare(manager().activeCameras, data.to + 1)
        wait(50)
        compare(selected(), tile(data.to), "one step only")
    }

    function test_nextCameraOnlyInTheEnlargedTile_data() {
        return [ { tag: "grid", mode: "grid" }, { tag: "stitched", mode: "stitched" },
                 { tag: "player", mode: "player" }, { tag: "headset", mode: "headset" } ]
    }

    function test_nextCameraOnlyInTheEnlargedTile(data) {
        make()
        enter(data.mode)
        var before = [state(), selected()]
        view.nextCamera()
        view.prevCamera()
        wait(20)
        compare([state(), selected()], before)
    }

    function test_minimizeRefused_data() {
        return [
            { tag: "forced", mode: "grid", forced: true, state: "quendaMode" },
            { tag: "stitched", mode: "stitched", state: "multiCameraStitchPreviewMode" },
            { tag: "headset", mode: "headset", state: "hmdMode" },
        ]
    }

    function test_minimizeRefused(data) {
        make()
        enter(data.mode)
        if (data.forced) {
            view.forcedToPannableMode = true
            settled()
        }
        view.minimize()
        verify(!view.transitionRunning)
        compare(state(), data.state)
    }

    // enableFisheye() goes back to where the stitched preview was entered from; a second
    // enableStitchPreview() must not overwrite that.
    function test_stitchedPreviewRemembersTheFisheyeMode_data() {
        return [ { tag: "grid", from: "grid", state: "multiCameraFisheyeMode" },
                 { tag: "tile", from: "tile", state: "singleCameraFisheyeMode" } ]
    }

    function test_stitchedPreviewRemembersTheFisheyeMode(data) {
        make()
        enter(data.from)
        view.enableStitchPreview()
        settled()
        view.enableStitchPreview()
        verify(!view.transitionRunning)
        view.enableFisheye()
        settled()
        compare(state(), data.state)
    }

    function test_headsetFromThePlayerReturnsThere() {
        make()
        enter("player")
        view.enableHmd()
        compare(state(), "hmdMode")
        view.disableHmd()
        settled()
        compare(state(), "quendaMode")
    }

    function test_playerAlreadyOnTheHeadsetIsNotSwitched() {
        make()
        player().switchView()
        verify(player().viewInHMD)
        var switches = 0
        player().viewInHMDChanged.connect(function() { ++switches })
        view.enableHmd()
        compare(state(), "hmdMode")
        compare(switches, 0)
    }

    function test_forcedPannableMode_data() {
        return [
            { tag: "from the grid", from: "grid", back: "multiCameraFisheyeMode" },
            { tag: "from the headset", from: "headset", viaTile: true,
              back: "singleCameraFisheyeMode" },
        ]
    }

    function test_forcedPannableMode(data) {
        make()
        if (data.viaTile)
            enter("tile")
        enter(data.from)
        view.forcedToPannableMode = true
        settled()
        compare(state(), "quendaMode")
        verify(!player().viewInHMD)
        view.forcedToPannableMode = false
        settled()
        compare(state(), data.back)
    }

    // Calls during a transition are dropped: the transition ends where it was going.
    function test_callsDuringATransitionAreDropped_data() {
        return [
            { tag: "minimize", call: function(v) { v.minimize() } },
            { tag: "enableStitchPreview", call: function(v) { v.enableStitchPreview() } },
            { tag: "enableHmd", call: function(v) { v.enableHmd() } },
            { tag: "nextCamera", call: function(v) { v.nextCamera() } },
            { tag: "enableQuendaView", call: function(v) { v.enableQuendaView(1, 2) } },
        ]
    }

    function test_callsDuringATransitionAreDropped(data) {
        make()
        view.__openCamera(tile(1))
        verify(view.transitionRunning)
        data.call(view)
        settled()
        compare(state(), "singleCameraFisheyeMode")
        compare(selected(), tile(1))
        compare(view.viewMode.__previousState, "")
    }

    function test_middleExposureToggle_data() {
        return [
            { tag: "off closes the panel", arg: false, toggled: false, panel: false },
            { tag: "on leaves it", arg: true, toggled: true, panel: true },
            { tag: "no argument flips", arg: undefined, toggled: false, panel: false },
        ]
    }

    function test_middleExposureToggle(data) {
        make()
        view.middleExposureToggled = true
        strip().clipMiddleAdjustButton.extended = true
        strip().middleExposureHovered = true
        view.toggleShowMiddleexposure(data.arg)
        compare(view.middleExposureToggled, data.toggled)
        compare(strip().clipMiddleAdjustButton.extended, data.panel)
        verify(!strip().middleExposureHovered)
        compare(zebraPanel().show, data.panel)
    }

    // Leaving the view hides the strip after the hover timeout, unless a panel is open or the
    // seams are highlighted.
    function test_stripHidesAfterLeaving_data() {
        return [
            { tag: "nothing holds it", hides: true },
            { tag: "zebra panel open", zebra: true, hides: false },
            { tag: "seams highlighted", seams: true, hides: false },
        ]
    }

    function test_stripHidesAfterLeaving(data) {
        make()
        host.height = 500
        mouseMove(view, 400, 100)
        tryVerify(function() { return strip().hovered }, 1000)
        view.middleZebraExtended = !!data.zebra
        if (data.seams)
            view.enableStitchPreviewHighlights()
        mouseMove(testCase, 400, 560)
        if (data.hides) {
            tryCompare(strip(), "hovered", false, 3000)
        } else {
            wait(600)  // three hover timeouts
            verify(strip().hovered)
        }
    }

    function test_resetHeadsetCentre_data() {
        return [ { tag: "with a device", device: true }, { tag: "without", device: false } ]
    }

    function test_resetHeadsetCentre(data) {
        make()
        if (!data.device) {
            view.useExternalOvrDevice = true
            view.externalOvrDevice = null
        }
        player().quendaView.yaw = 40
        player().quendaView.pitch = 50
        grid().stitchedCameraView.stitchedSeamsView.offset = 77
        view.resetHMDCenterPose()
        compare(CallLog.count("recenterPose()"), data.device ? 1 : 0)
        compare([player().quendaView.yaw, player().quendaView.pitch],
                data.device ? [0, 0] : [40, 50])
        compare(grid().stitchedCameraView.stitchedSeamsView.offset, 0,
                "the stitched view is centred")
    }

    // The sound turns with the view, and with the head only while the player tracks a device.
    function test_soundFollowsTheView_data() {
        return [
            { tag: "tracking off", mode: "player", tracking: false, device: true, head: false },
            { tag: "tracking without a device", mode: "player", tracking: true, device: false,
              head: false },
            { tag: "tracking a device", mode: "player", tracking: true, device: true, head: true },
            { tag: "headset without tracking", mode: "headset", tracking: false, device: true,
              head: true },
        ]
    }

    function test_soundFollowsTheView(data) {
        make()
        enter(data.mode)
        view.headTrackingEnabled = data.tracking
        if (!data.device) {
            view.useExternalOvrDevice = true
            view.externalOvrDevice = null
        } else {
            player().ovrDevice.yaw = 30
            player().ovrDevice.pitch = 10
            player().ovrDevice.roll = 5
        }
        player().quendaView.yaw = 12.5
        player().quendaView.pitch = -7.25
        var sound = view.audioSourcePlayer
        var head = data.head ? [30, 10, 5] : [0, 0, 0]
        compare([sound.viewYaw, sound.viewPitch, sound.viewRoll],
                [12.5 + head[0], -7.25 + head[1], player().quendaView.roll + head[2]])
        compare(sound.quendaProvider, manager().provider)
    }

    function test_stripStaysUsableWhileARemoteCameraDeliversFrames_data() {
        return [
            { tag: "remote with a device", host: remoteHost, devices: true, enabled: true },
            { tag: "remote without devices", host: remoteHost, devices: false, enabled: false },
            { tag: "local", host: localHost, enabled: false },
        ]
    }

    function test_stripStaysUsableWhileARemoteCameraDeliversFrames(data) {
        make(data.host)
        if (data.devices === false)
            view.frameSourceControl.frameDevices = []
        view.enabled = false
        verify(!view.viewEnabled)
        compare(strip().viewEnabled, data.enabled)
        view.enabled = true
        verify(strip().viewEnabled)
    }

    // Docking moves the pictures and the safety warning above the strip at once.
    function test_docking() {
        make()
        var overlay = safetyOverlay()
        compare(overlay.y + overlay.height, view.height, "floating: down to the view's bottom")
        compare(area().height, view.height)
        compare(strip().y, view.height - 70)
        view.dockViewControls = true
        compare(overlay.y + overlay.height, strip().y, "docked: down to the strip")
        compare(area().height, view.height - 70)
        compare(strip().y, grid().height, "the strip right under the grid")
        verify(strip().forceShow)
        verify(!ItemSearch.find(view, function(item) {
            return item.parent === view && item.hoverEnabled === true
        }).enabled, "no hover tracking while docked")
        view.dockViewControls = false
        compare(overlay.y + overlay.height, view.height)
        compare(strip().y, view.height - 70)
    }

    // This host gives no preview container: a click on a source that cannot be chosen does
    // nothing, without a script error.
    function test_sourceHelpWithoutAPreviewContainer() {
        make(remoteHost)
        view.frameSourceControl.wifiSourceAvailable = false
        view.dockViewControls = true
        var wifi = ItemSearch.find(strip(), function(item) {
            return item.togglable !== undefined
                    && String(item.source).indexOf("icon-wifi-preview") >= 0
        })
        verify(wifi && !wifi.enabled)
        tryVerify(function() { return strip().opacity === 1 }, 3000)
        qmlWarnings.clear()
        mouseClick(wifi, wifi.width / 2, wifi.height / 2)
        compare(qmlWarnings.messages, [])
        compare(CallLog.entries, [])
    }

    function test_doubleClickMinimizes_data() {
        return [
            { tag: "enlarged tile", mode: "tile", target: "tile", state: "multiCameraFisheyeMode" },
            { tag: "player", mode: "player", target: "player",
              state: "multiCameraStitchPreviewMode" },
        ]
    }

    function test_doubleClickMinimizes(data) {
        make()
        enter(data.mode)
        var target = data.target === "tile" ? singleArea() : player()
        mouseDoubleClickSequence(target, target.width / 2, target.height / 3)
        settled()
        compare(state(), data.state)
    }

    function test_headsetDisconnection_data() {
        return [
            { tag: "in the player", mode: "player", state: "quendaMode" },
            { tag: "in the headset", mode: "headset", state: "quendaMode", fromPlayer: true },
            { tag: "in the grid", mode: "grid", state: "multiCameraFisheyeMode" },
        ]
    }

    function test_headsetDisconnection(data) {
        make()
        if (data.fromPlayer)
            enter("player")
        enter(data.mode)
        player().hmdDisconnected()
        settled()
        compare(state(), data.state)
    }

    // The on-screen safety warning shows while the headset wants it; dismissing it tells the
    // device.
    function test_safetyWarningOnScreen() {
        make()
        var overlay = safetyOverlay()
        player().ovrDevice.hswShouldBeDisplayed = true
        verify(!overlay.visible, "not while the picture is on the screen")
        view.enableHmd()
        verify(view.showHSWNotification)
        verify(overlay.visible)
        compare(overlay.width, view.width)
        mouseClick(overlay, 50, 50)
        compare(CallLog.count("dismissHSWDisplay()"), 1)
        player().ovrDevice.deviceFound = false
        verify(!overlay.visible)
        verify(!view.hmdIsAvailable)
    }

    // The four main modes as the user sees them, kept as test artefacts.
    function test_grabs_data() {
        return [
            { tag: "grid", mode: "grid" },
            { tag: "stitched", mode: "stitched" },
            { tag: "player", mode: "player" },
            { tag: "headset", mode: "headset" },
        ]
    }

    function test_grabs(data) {
        make()
        if (data.mode === "headset")
            enter("player")
        enter(data.mode)
        waitForRendering(view)
        var image = grabImage(view)
        image.save("quendacameraview-" + data.mode + ".png")
        var at = function(x, y) { return [image.red(x, y), image.green(x, y), image.blue(x, y)] }
        var near = function(rgb, expected, tolerance) {
            return rgb.every(function(v, i) { return Math.abs(v - expected[i]) <= tolerance })
        }
        if (data.mode === "grid") {
            // Each tile's centre shows the code of its own camera (blue = sourceId x 32).
            for (var i = 0; i < 8; ++i) {
                var centre = tile(i).mapToItem(view, tile(i).width / 2, tile(i).height / 2)
                var rgb = at(Math.round(centre.x), Math.round(centre.y))
                verify(near(rgb, [128, 128, i * 32], 3), "tile " + i + " shows " + rgb)
            }
        } else if (data.mode === "stitched") {
            var stitched = grid().stitchedCameraView
            var middle = stitched.mapToItem(view, stitched.width / 2, stitched.height / 2)
            var colour = at(Math.round(middle.x), Math.round(middle.y))
            verify(colour[0] + colour[1] + colour[2] > 30, "the stitched picture shows " + colour)
        } else if (data.mode === "player") {
            // The player stand-in's colour tells its direction: red = yaw / 360.
            verify(near(at(400, 200), [Math.round(10 / 360 * 255), Math.round(20 / 360 * 255), 0],
                        2), "the player turned to the lens shows " + at(400, 200))
        } else {
            verify(near(at(40, 250), [0x5E, 0x8E, 0x3F], 2), "the headset cover shows "
                   + at(40, 250))
        }
    }

    // The spirit level inside the real view: a remote rig's orientation gives the hint, and
    // the advice box of the view area answers the hover.
    function level() {
        return ItemSearch.find(view, function(item) {
            return item.cameraOrientationHint !== undefined && item.orientationType !== undefined
        })
    }
    function adviceBox() {
        return ItemSearch.find(view, function(item) {
            return item.showMessage !== undefined && item.maxLineCount !== undefined
        })
    }

    function test_orientationHintsFromARemoteRig_data() {
        return [
            { tag: "face down", orientation: FrameSource.FACE_DOWN, hint: "Facing Down" },
            { tag: "upside down", orientation: FrameSource.UPSIDE_DOWN, hint: "Upside Down" },
            { tag: "default clears", orientation: FrameSource.DEFAULT, hint: "" },
            { tag: "other clears", orientation: FrameSource.OTHER, hint: "" },
        ]
    }

    function test_orientationHintsFromARemoteRig(data) {
        make(remoteHost)
        view.enablePitchRoll = true
        view.cameraOrientationChanged(FrameSource.UPSIDE_DOWN)
        compare(level().cameraOrientationHint, "Upside Down")
        view.cameraOrientationChanged(data.orientation)
        compare(level().cameraOrientationHint, data.hint)
        compare(level().orientationType, data.orientation)
        var shown = ItemSearch.findText(level(), data.hint)
        compare(shown !== null && shown.visible, data.hint !== "", "the hint on the disc")
    }

    function test_localRigReportsNoOrientation() {
        make(localHost)
        view.enablePitchRoll = true
        compare(view.cameraOrientationChanged, undefined, "the local host declares no signal")
        compare(level().cameraOrientationHint, "")
        compare(level().orientationType, -1)
    }

    function test_adviceOnHover() {
        make(remoteHost)
        view.enablePitchRoll = true
        view.cameraPitch = 1440
        view.cameraRoll = 4
        var aligned = "Your VEK camera is horizontally and vertically aligned, as indicated by "
                + "the \ngreen circle. Consider making adjustments should the circle turn purple."
        var centre = grid().mapToItem(view, grid().width / 2, grid().height / 2)
        mouseMove(view, centre.x, centre.y)
        tryCompare(adviceBox(), "text", aligned, 3000, "shown on the first hover")
        mouseMove(view, 20, 20)
        tryCompare(adviceBox(), "text", "", 3000, "leaving clears it")
        mouseMove(view, centre.x, centre.y)
        wait(600)  // the box takes a new text 200 ms after it is given
        compare(adviceBox().text, "", "not on a later hover")
        mouseClick(view, centre.x, centre.y)
        tryCompare(adviceBox(), "text", aligned, 3000, "a click shows it again")
    }
}
