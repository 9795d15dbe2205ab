import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "FloatingItem"
    width: 300
    height: 200
    visible: true
    when: windowShown

    readonly property color backdropColour: "#204060"

    Rectangle {
        id: backdrop
        width: 300
        height: 200
        color: testCase.backdropColour
    }

    Component {
        id: panelComponent
        FloatingItem {
            x: 20
            y: 30
            width: 100
            height: 40
            property alias child: childRect
            Rectangle { id: childRect; x: 10; y: 10; width: 20; height: 20; color: "#ff0000" }
        }
    }

    function makePanel(props) {
        var panel = createTemporaryObject(panelComponent, backdrop, props || {})
        verify(panel)
        waitForRendering(backdrop)
        return panel
    }

    function colourAt(image, x, y) { return String(image.pixel(x, y)) }

    function test_withoutColourOnlyChildrenShow() {
        var panel = makePanel()
        var image = grabImage(backdrop)
        compare(colourAt(image, 25, 35), String(backdropColour), "inside the panel, off the child")
        compare(colourAt(image, 115, 65), String(backdropColour))
        compare(colourAt(image, 35, 45), "#ff0000", "the child")
    }

    function test_colourFillsExactlyTheBoundsAfterAResize() {
        var panel = makePanel({ backgroundColor: "#00ff00" })
        panel.child.visible = false
        var edges = function(w, h) {
            waitForRendering(backdrop)
            var image = grabImage(backdrop)
            compare(colourAt(image, 20, 30), "#00ff00", "top left inside")
            compare(colourAt(image, 20 + w - 1, 30 + h - 1), "#00ff00", "bottom right inside")
            compare(colourAt(image, 19, 30), String(backdropColour), "left of it")
            compare(colourAt(image, 20, 29), String(backdropColour), "above it")
            compare(colourAt(image, 20 + w, 30 + h - 1), String(backdropColour), "right of it")
            compare(colourAt(image, 20 + w - 1, 30 + h), String(backdropColour), "below it")
        }
        edges(100, 40)
        panel.width = 137
        panel.height = 61
        edges(137, 61)
    }

    function test_childrenDrawAboveTheBackground() {
        var panel = makePanel({ backgroundColor: "#00ff00" })
        panel.child.x = 0
        panel.child.y = 0
        panel.child.width = panel.width
        panel.child.height = panel.height
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        compare(colourAt(image, 20, 30), "#ff0000")
        compare(colourAt(image, 119, 69), "#ff0000")
    }

    function test_radiusRoundsTheCorners() {
        var panel = makePanel({ backgroundColor: "#00ff00", backgroundRadius: 10 })
        panel.child.visible = false
        waitForRendering(backdrop)
        var image = grabImage(backdrop)
        compare(colourAt(image, 20, 30), String(backdropColour), "corner cut off")
        compare(colourAt(image, 70, 50), "#00ff00")
    }
}
