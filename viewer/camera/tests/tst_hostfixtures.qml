import QtQuick 2.5
import QtTest 1.1
import JOV 1.0
import QuendaView 1.0
import CaptureDevice 1.0
import "fixtures"

// The camera host's stand-ins and fixtures, which the camera views' tests rely on.
TestCase {
    id: testCase
    name: "HostFixtures"
    width: 300
    height: 300
    visible: true
    when: windowShown

    Component { id: localHost; CameraHost { width: 300; height: 300 } }
    Component { id: remoteHost; RemoteCameraHost { width: 300; height: 300 } }
    Component {
        id: cameraViewComponent
        CameraView { width: 100; height: 100; sourceId: 5; showTexture: true }
    }
    Rectangle { id: backdrop; width: 100; height: 100; color: "#ffffff" }

    function init() { CallLog.clear() }

    function test_documentsFindTheHostsNames_data() {
        return [
            { tag: "local", host: localHost, remote: false },
            { tag: "remote", host: remoteHost, remote: true },
        ]
    }

    function test_documentsFindTheHostsNames(data) {
        var host = createTemporaryObject(data.host, testCase, {
            fixtureDocument: Qt.resolvedUrl("HostNameProbe.qml") })
        verify(host.fixtureItem)
        var created = host.fixtureCreate(Qt.resolvedUrl("HostNameProbe.qml"))
        for (var probe of [host.fixtureItem, created]) {
            compare(probe.remote, data.remote)
            compare(probe.view, host)
            compare(probe.cameras, 8)
            compare(probe.manager, host.multiCameraViewManager)
            verify(probe.names)
        }
        compare(host.viewControls.isRemote, data.remote)
    }

    function test_callsAreLoggedAsTheyRead() {
        var host = createTemporaryObject(remoteHost, testCase)
        var view = createTemporaryObject(cameraViewComponent, backdrop)
        host.multiCameraViewManager.setCameraView(3, view)
        host.__previewContainer.showHelpMessage("say \"hi\"")
        host.fixtureAsset.setCustomSettings(host.assetProvider, { seamWidths: [25, 2.5] },
                                            "Adjust seams", true, true)
        host.enableQuendaView(0, 90)
        compare(CallLog.entries, [
            "setCameraView(3, CameraView)",
            "showHelpMessage(\"say \\\"hi\\\"\")",
            "setCustomSettings(assetProvider, {\"seamWidths\":[25,2.5]}, \"Adjust seams\", true, true)",
            "enableQuendaView(0, 90)",
        ])
        compare(CallLog.calls[0].args[1], view)
        compare(CallLog.named("enableQuendaView").length, 1)
        verify(view.shouldAnimate, "a registered view gets frames")
    }

    function test_assetKeepsACopyAndAnUndoList() {
        var host = createTemporaryObject(localHost, testCase)
        var asset = host.fixtureAsset
        var notified = 0
        asset.customSettingsChanged.connect(function() { ++notified })
        var mids = [-102.5, -42.5, 42.5, 102.5]
        asset.setCustomSettings(host.assetProvider, { seamMidPoints: mids }, "", false, false)
        mids[0] = 0
        compare(asset.customSettings.seamMidPoints[0], -102.5, "a copy, not the caller's array")
        asset.setCustomSettings(host.assetProvider, { seamMidPoints: [1, 2, 3, 4] }, "Adjust seams",
                                true, true)
        compare(notified, 2)
        compare(asset.undoList.length, 1)
        compare(asset.undoList[0].reason, "Adjust seams")
        compare(asset.undoList[0].settings.seamMidPoints[0], -102.5, "the state before the step")
        asset.undo()
        compare(asset.customSettings.seamMidPoints[0], -102.5)
    }

    function test_remoteSourceSwitchIsNotified() {
        var host = createTemporaryObject(remoteHost, testCase)
        var control = host.frameSourceControl
        var changes = 0
        control.activeFrameDeviceChanged.connect(function() { ++changes })
        control.activateFirstSdiSource()
        compare(changes, 1)
        verify(control.activeDeviceIsSdi())
        verify(!control.activeDeviceIsWifi())
    }

    // The code the CameraView stand-in draws tells position and camera: red = s, green = t,
    // blue = sourceId x 32 inside the image circle, black outside.
    function test_cameraViewDrawsItsCode_data() {
        return [
            { tag: "centre", x: 50, y: 50, rgb: [128, 128, 160] },
            { tag: "inside near the top", x: 50, y: 3, rgb: [128, 9, 160] },
            { tag: "inside near the left", x: 3, y: 50, rgb: [9, 128, 160] },
            { tag: "corner outside the circle", x: 5, y: 5, rgb: [0, 0, 0] },
            { tag: "beyond the radius", x: 50, y: 1, rgb: [0, 0, 0] },
        ]
    }

    function test_cameraViewDrawsItsCode(data) {
        var view = createTemporaryObject(cameraViewComponent, backdrop)
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        var rgb = [image.red(data.x, data.y), image.green(data.x, data.y), image.blue(data.x, data.y)]
        for (var i = 0; i < 3; ++i)
            verify(Math.abs(rgb[i] - data.rgb[i]) <= 1, "got " + rgb + ", expected " + data.rgb)
    }

    function test_cameraViewDrawsNothingWithoutTexture() {
        var view = createTemporaryObject(cameraViewComponent, backdrop, { showTexture: false })
        waitForRendering(backdrop)
        compare(String(grabImage(backdrop).pixel(50, 50)), "#ffffff")
    }

    function test_hostTypesAndValues() {
        var values = [FrameSource.FACE_DOWN, FrameSource.DEFAULT, FrameSource.UPSIDE_DOWN,
                      FrameSource.OTHER]
        for (var i = 0; i < values.length; ++i) {
            verify(values[i] >= 0, "defined")
            compare(values.indexOf(values[i]), i, "distinct")
        }
        verify(MultiCameraViewManager.AllCameras !== undefined)
        verify(CaptureDevice.InvalidTemperature !== undefined)
    }
}
