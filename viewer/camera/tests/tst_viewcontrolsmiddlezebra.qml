import QtQuick 2.5
import QtTest 1.1
import "fixtures"
import VekTesting 1.0

// The middle-zebra panel inside the camera view, as the camera view creates it.
TestCase {
    id: testCase
    name: "ViewControlsMiddleZebra"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component { id: hostComponent; CameraHost { width: 400; height: 300 } }
    Component {
        id: beneathComponent
        MouseArea { anchors.fill: parent; property int presses: 0; onPressed: ++presses }
    }

    property var host
    property var beneath
    property var panel

    function init() {
        host = createTemporaryObject(hostComponent, testCase)
        beneath = beneathComponent.createObject(host)
        panel = host.fixtureCreate("qrc:/ViewControlsMiddleZebra.qml",
                                   { x: 40, y: 100, width: 272, height: 115 })
        verify(panel)
        panel.show = Qt.binding(function() { return host.middleZebraExtended })
    }

    function slider() { return panel.children[2] }
    function readout() { return slider().children[2].text }
    function lowerCentre() {
        var range = slider().sliderComponent
        return 6 + (range.width - 12) * range.valuePercentageMin
    }

    function openPanel() {
        host.middleZebraExtended = true
        tryCompare(panel, "opacity", 1, 2000)
    }

    function test_opensFadingInAndClosesAtOnce() {
        compare(panel.visible, false)
        compare(panel.opacity, 0)
        var started = Timing.clock(testCase)
        host.middleZebraExtended = true
        compare(panel.visible, true, "visible at once")
        verify(panel.opacity < 1, "then fades in")
        tryCompare(panel, "opacity", 1, 2000)
        verify(started.ms >= 150, "over about 200 ms, not at once: " + started.ms)
        host.middleZebraExtended = false
        compare(panel.visible, false)
        compare(panel.opacity, 0)
    }

    function test_startsFromTheCameraViewsBounds() {
        openPanel()
        compare(readout(), "49-52")
        compare([slider().sliderComponent.valueMin, slider().sliderComponent.valueMax], [49, 52])
        compare(slider().sliderComponent.isOverlay, true)
        compare([slider().sliderComponent.min, slider().sliderComponent.max], [40, 95])
        compare(slider().width, 200)
        compare(slider().x, 36, "centred")
    }

    // A drag writes integers to the camera view, the read-out shows the same; a bound the
    // camera view sets afterwards moves the handle and the text again.
    function test_dragWritesIntegersAndTheCameraViewStillLeads() {
        openPanel()
        var range = slider().sliderComponent
        var x = lowerCentre()
        mousePress(range, x, 6)
        mouseMove(range, x - 9, 6)
        mouseMove(range, x - 17, 6)
        mouseRelease(range, x - 17, 6)
        var min = host.middleZebraValueMin
        verify(min < 49 && min >= 40, "moved: " + min)
        verify(Number.isInteger(min))
        verify(range.valueMin !== min, "the slider keeps the real value: " + range.valueMin)
        compare(Math.floor(range.valueMin), min)
        compare(readout(), min + "-52")
        host.middleZebraValueMin = 49
        compare(range.valueMin, 49)
        fuzzyCompare(lowerCentre(), 6 + 188 * 9 / 55, 1e-9)
        compare(readout(), "49-52")
        host.middleZebraValueMax = 60
        compare(readout(), "49-60")
    }

    function test_clicksOnThePanelStayThere() {
        openPanel()
        mouseClick(panel, 10, 100)
        mouseClick(panel, 260, 10)
        compare(beneath.presses, 0)
        mouseClick(host, 20, 20)
        compare(beneath.presses, 1, "beside the panel")
    }
}
