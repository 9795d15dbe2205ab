import QtQuick 2.5
import QtTest 1.1
import "fixtures"
import VekTesting 1.0

// The illuminant panel inside the camera view, as the camera view creates it.
TestCase {
    id: testCase
    name: "ViewControlsIlluminantOverride"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component { id: hostComponent; CameraHost { width: 400; height: 300 } }
    SignalSpy { id: writeSpy; signalName: "illuminantOverrideValueChanged" }
    SignalSpy { id: applySpy; signalName: "applyIlluminantToCamera" }

    property var host
    property var panel

    function init() {
        host = createTemporaryObject(hostComponent, testCase)
        panel = host.fixtureCreate("qrc:/ViewControlsIlluminantOverride.qml",
                                   { x: 40, y: 60, width: 272, height: 185 })
        verify(panel)
        panel.show = Qt.binding(function() { return host.illuminantOverrideExtended })
        for (var spy of [writeSpy, applySpy]) {
            spy.clear()
            spy.target = host
        }
    }

    // The labelled slider, the camera's illuminant and the apply button, after the background
    // and the click guard.
    function labeled() { return panel.children[2] }
    function original() { return panel.children[3] }
    function applyButton() { return panel.children[4] }
    function texts() {
        var c = labeled().children
        return [c[1].text, c[2].text, c[3].text]
    }

    function openPanel() {
        host.illuminantOverrideExtended = true
        tryCompare(panel, "opacity", 1, 2000)
    }

    function test_opensFadingInAndClosesAtOnce() {
        compare([panel.visible, panel.opacity], [false, 0])
        var started = Timing.clock(testCase)
        host.illuminantOverrideExtended = true
        compare(panel.visible, true)
        verify(panel.opacity < 1)
        tryCompare(panel, "opacity", 1, 2000)
        verify(started.ms >= 150, "over about 200 ms: " + started.ms)
        host.illuminantOverrideExtended = false
        compare([panel.visible, panel.opacity], [false, 0])
    }

    function test_startsAtD50AndWritesNothing() {
        host.illuminantOverrideValue = 6504
        openPanel()
        compare(texts(), ["D50", "5000", "K"])
        compare(labeled().children[0].text, "ILLUMINANT")
        compare(labeled().value, 5003)
        compare(labeled().sliderComponent.value, 5, "not bound to the camera view's value")
        compare(writeSpy.count, 1, "only the test's own write")
        compare(labeled().y, 24)
        compare(labeled().x, 36)
    }

    // The user moves the slider's handle k - 5 positions (25 px each on the 200 px rail).
    function test_userChoiceWritesTheExactTemperature_data() {
        return [
            { tag: "HalogenA", k: 0, label: "HalogenA", shown: "2800", written: 2856 },
            { tag: "F2", k: 4, label: "F2", shown: "4200", written: 4230 },
            { tag: "D55", k: 6, label: "D55", shown: "5600", written: 5503 },
            { tag: "D75", k: 8, label: "D75", shown: "7500", written: 7504 },
        ]
    }

    function test_userChoiceWritesTheExactTemperature(data) {
        openPanel()
        var slider = labeled().sliderComponent
        var from = 6 + 188 * 5 / 8
        var to = from + 25 * (data.k - 5)
        mousePress(slider, from, 6)
        mouseMove(slider, (from + to) / 2, 6)
        mouseMove(slider, to, 6)
        compare(writeSpy.count, 0, "not before the release")
        mouseRelease(slider, to, 6)
        compare(slider.value, data.k)
        compare(texts(), [data.label, data.shown, "K"])
        compare(host.illuminantOverrideValue, data.written)
    }

    function test_cameraIlluminant_data() {
        return [
            { tag: "D65", value: 6504, shown: true, text: "6500 K" },
            { tag: "HalogenA", value: 2856, shown: true, text: "2800 K" },
            { tag: "none", value: 0, shown: false },
            { tag: "not one of the nine", value: 6000, shown: true, text: "6000 K" },
        ]
    }

    function test_cameraIlluminant(data) {
        host.illuminantOriginalValue = data.value
        openPanel()
        compare(original().visible, data.shown)
        if (data.shown)
            compare(original().text, data.text)
        compare(original().x + original().width, labeled().x + labeled().width)
        compare(original().y + original().height, labeled().y + 12)
    }

    function test_applyOnlyWhileTheCameraTakesIt() {
        openPanel()
        var button = applyButton()
        compare(button.text, "APPLY TO CAMERA")
        compare(button.y + button.height, 185 - 24)
        mouseClick(button)
        compare(applySpy.count, 0)
        host.illuminantOverrideToCameraEnabled = true
        mouseClick(button)
        compare(applySpy.count, 1)
    }
}
