import QtQuick 2.5
import QtTest 1.1
import JOV 1.0
import "qrc:/"
import "fixtures"
import "../../controls/tests/item_search.js" as ItemSearch

// The camera rig's spirit level, in a camera host that reports the rig's pitch, roll and
// orientation as the camera view's creator does: where the dot sits and its colour, the
// orientation hints, and the angles and advice shown on hover.
TestCase {
    id: testCase
    name: "CameraTiltIndicator"
    width: 800
    height: 600
    visible: true
    when: windowShown

    // The advice box as the indicator uses it; calls go to the call log.
    Component {
        id: messageBoxComponent
        Item {
            property string text: ""
            function showMessage(message, duration) {
                CallLog.add("showMessage", arguments)
                text = message
            }
        }
    }

    Component {
        id: remoteHost
        RemoteCameraHost {
            width: 800
            height: 600
            enablePitchRoll: true
            property int cameraPitch: 1440
            property int cameraRoll: 0
            property var cameraAngleMessageItem: messageBoxComponent.createObject(this)
            signal cameraOrientationChanged(int orientationType)
        }
    }
    Component {
        id: localHost
        CameraHost {
            width: 800
            height: 600
            enablePitchRoll: true
            property int cameraPitch: 1440
            property int cameraRoll: 0
            property var cameraAngleMessageItem: messageBoxComponent.createObject(this)
            signal cameraOrientationChanged(int orientationType)
        }
    }

    property var host
    property var indicator

    readonly property string alignedAdvice: "Your VEK camera is horizontally and vertically aligned, as indicated by the \ngreen circle. Consider making adjustments should the circle turn purple."
    readonly property string adjustAdvice: "Please adjust the tilting of your VEK camera to be horizontally and vertically\n aligned, as indicated by a centralised green circle."

    function makeIndicator(hostComponent, hostProps) {
        host = createTemporaryObject(hostComponent || remoteHost, testCase, hostProps || {})
        verify(host)
        // Centred on the grid, as the camera view places it.
        host.multiCameraView.height = 400
        indicator = host.fixtureCreate("qrc:/CameraTiltIndicator.qml")
        verify(indicator)
        indicator.anchors.horizontalCenter = host.multiCameraView.horizontalCenter
        indicator.anchors.verticalCenter = host.multiCameraView.verticalCenter
        mouseMove(testCase, 5, 595)
        CallLog.clear()
        return indicator
    }

    function disc() { return indicator.item }
    function dot() {
        return ItemSearch.find(disc(), function(item) { return item.isInside !== undefined })
    }
    function ring() {
        return ItemSearch.find(disc(), function(item) {
            return String(item.source).indexOf("grey") >= 0
        })
    }
    function hint() {
        return ItemSearch.find(disc(), function(item) { return item.type !== undefined && item.bt2 !== undefined })
    }
    function angleRows() {
        return ItemSearch.find(disc(), function(item) { return item.spacing === 12 })
    }
    function isGreen() { return String(dot().source).indexOf("green") >= 0 }
    // The dot's centre relative to the disc's centre.
    function dotOffset() {
        var d = dot()
        return { x: d.x + d.width / 2 - disc().width / 2, y: d.y + d.height / 2 - disc().height / 2 }
    }

    // The disc is there only while the view is enabled and the level is on. A level rig shows
    // a green dot from the start.
    function test_loadsWhileEnabledAndSwitchedOn() {
        makeIndicator(remoteHost, { cameraRoll: 4 })
        verify(disc())
        verify(isGreen())
        compare(indicator.width, 120)
        compare(indicator.height, 120)
        compare(disc().radius, 60)
        compare(String(disc().color), String(Qt.rgba(0, 0, 0, 0.7)))
        host.enablePitchRoll = false
        compare(indicator.item, null)
        host.enablePitchRoll = true
        verify(disc())
        verify(isGreen())
        host.enabled = false
        compare(indicator.item, null)
    }

    function test_dot_data() {
        return [
            { tag: "level", pitch: 1440, roll: 4, offset: [1, 0], green: true },
            { tag: "tilted right and up", pitch: 1480, roll: -40, offset: [-10, -10], green: false },
            // The corner, not the centre, decides: centre 19.8 px out, corner 11.3 px.
            { tag: "corner inside the ring", pitch: 1384, roll: 56, offset: [14, 14], green: true },
            { tag: "corner outside the ring", pitch: 1496, roll: -56, offset: [-14, -14], green: false },
            { tag: "face down, near the full turn", orientation: FrameSource.FACE_DOWN,
              pitch: 2700, roll: 4, offset: [1, -45], green: false },
            { tag: "face down, below the full turn", orientation: FrameSource.FACE_DOWN,
              pitch: -2700, roll: 4, offset: [1, 45], green: false },
            { tag: "face down, further off", orientation: FrameSource.FACE_DOWN,
              pitch: 2600, roll: 4, rim: true, green: false },
            { tag: "upside down", orientation: FrameSource.UPSIDE_DOWN,
              pitch: -1432, roll: 4, offset: [1, 2], green: true },
            { tag: "far off", pitch: 1440, roll: -800, rim: true, green: false },
        ]
    }

    // Offsets a quarter pixel per eighth of a degree, held 54 px from the middle beyond the
    // disc; green while the dot's corner is inside the ring.
    function test_dot(data) {
        makeIndicator()
        if (data.orientation !== undefined)
            host.cameraOrientationChanged(data.orientation)
        host.cameraPitch = data.pitch
        host.cameraRoll = data.roll
        var offset = dotOffset()
        if (data.rim) {
            fuzzyCompare(Math.sqrt(offset.x * offset.x + offset.y * offset.y), 54, 1e-6)
            // In the direction of the unheld offset (x grows with the roll).
            var raw = dot().tiltOffset()
            var length = Math.sqrt(raw.x * raw.x + raw.y * raw.y)
            fuzzyCompare(offset.x / 54, -raw.x / length, 1e-9)
            fuzzyCompare(offset.y / 54, raw.y / length, 1e-9)
        } else {
            fuzzyCompare(offset.x, data.offset[0], 1e-9)
            fuzzyCompare(offset.y, data.offset[1], 1e-9)
        }
        compare(isGreen(), data.green)
        verify(dot().visible)
        verify(ring().visible)
    }

    // Roll 0: no dot, no angles, no horizontal offset; the vertical one still holds at the rim.
    // Pitch 0 hides them as well; the ring stays.
    function test_zeroAngleHidesTheDot() {
        makeIndicator()
        host.cameraRoll = 0
        host.cameraPitch = 1800
        verify(!dot().visible)
        compare(dot().valueInXRange(), 0)
        compare(dot().x, 54)
        fuzzyCompare(dot().valueInYRange(), -54, 1e-6)
        verify(ring().visible)
        mouseMove(disc(), 60, 60)
        verify(!angleRows().visible)
        mouseMove(testCase, 5, 595)
        host.cameraRoll = 8
        host.cameraPitch = 0
        verify(!dot().visible)
        verify(ring().visible)
    }

    function test_orientationHints_data() {
        return [
            { tag: "face down", value: FrameSource.FACE_DOWN, before: "", hint: "Facing Down" },
            { tag: "upside down", value: FrameSource.UPSIDE_DOWN, before: "", hint: "Upside Down" },
            { tag: "default clears", value: FrameSource.DEFAULT, before: "Facing Down", hint: "" },
            { tag: "other clears", value: FrameSource.OTHER, before: "Upside Down", hint: "" },
            { tag: "unknown keeps", value: 17, before: "Facing Down", hint: "Facing Down" },
        ]
    }

    // The hint shows at the top of the disc while it is not hovered; the orientation is kept
    // in any case, and both outlive the disc.
    function test_orientationHints(data) {
        makeIndicator()
        indicator.cameraOrientationHint = data.before
        host.cameraOrientationChanged(data.value)
        compare(indicator.cameraOrientationHint, data.hint)
        compare(indicator.orientationType, data.value)
        compare(hint().text, data.hint)
        compare(hint().visible, data.hint !== "")
        host.enablePitchRoll = false
        host.enablePitchRoll = true
        compare(hint().text, data.hint)
        compare(indicator.orientationType, data.value)
        if (data.hint !== "") {
            mouseMove(disc(), 60, 60)
            verify(!hint().visible, "hover shows the angles instead")
        }
    }

    // A camera on this machine reports no orientation.
    function test_localCameraGivesNoHint() {
        makeIndicator(localHost)
        host.cameraOrientationChanged(FrameSource.FACE_DOWN)
        compare(indicator.cameraOrientationHint, "")
        compare(indicator.orientationType, -1)
    }

    // Hover swaps the dot, ring and hint for the two angles, in degrees as the rig reports them
    // (a level rig reads about -180).
    function test_hoverShowsTheAngles() {
        makeIndicator()
        host.cameraPitch = 1452
        host.cameraRoll = -20
        mouseMove(disc(), 60, 60)
        verify(angleRows().visible)
        verify(!dot().visible)
        verify(!ring().visible)
        verify(ItemSearch.findText(angleRows(), "\u223C-181.5\u00B0"))
        verify(ItemSearch.findText(angleRows(), "\u223C2.5\u00B0"))
        verify(ItemSearch.findText(angleRows(), "\u2191"))
        verify(ItemSearch.findText(angleRows(), "\u2190"))
        mouseMove(testCase, 5, 595)
        verify(!angleRows().visible)
        verify(dot().visible)
    }

    function test_advice_data() {
        return [
            { tag: "aligned", pitch: 1440, roll: 4, advice: "aligned" },
            { tag: "tilted", pitch: 1600, roll: 4, advice: "adjust" },
        ]
    }

    // The advice comes on the first hover only, for 6 s; a click brings it back; leaving
    // clears it at once. A new disc advises again on its first hover.
    function test_advice(data) {
        makeIndicator()
        host.cameraPitch = data.pitch
        host.cameraRoll = data.roll
        var advice = data.advice === "aligned" ? alignedAdvice : adjustAdvice
        var box = host.cameraAngleMessageItem
        var expected = "showMessage(" + JSON.stringify(advice) + ", 6000)"
        mouseMove(disc(), 60, 60)
        compare(CallLog.entries, [expected])
        mouseMove(testCase, 5, 595)
        compare(box.text, "")
        mouseMove(disc(), 60, 60)
        compare(CallLog.entries.length, 1, "not on the second hover")
        mouseClick(disc(), 60, 60)
        compare(CallLog.entries, [expected, expected])
        mouseMove(testCase, 5, 595)
        compare(box.text, "")
        host.enablePitchRoll = false
        host.enablePitchRoll = true
        mouseMove(disc(), 60, 60)
        compare(CallLog.entries.length, 3)
    }
}
