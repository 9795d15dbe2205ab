import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "IconButton"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component {
        id: iconButtonComponent
        QuendaIconButton { x: 10; y: 10; source: "qrc:/images/icon-stop-50.png" }
    }
    SignalSpy { id: clickedSpy; signalName: "clicked" }
    SignalSpy { id: enteredSpy; signalName: "entered" }
    SignalSpy { id: exitedSpy; signalName: "exited" }

    function makeButton(props) {
        var b = createTemporaryObject(iconButtonComponent, testCase, props || {})
        verify(b)
        for (var spy of [clickedSpy, enteredSpy, exitedSpy]) {
            spy.clear()
            spy.target = b
        }
        return b
    }

    function test_sizedByItsPicture() {
        var b = makeButton()
        compare(b.width, 50)
        compare(b.height, 50)
        b.destroy()
        var empty = makeButton({ source: "" })
        compare(empty.width, 0)
        compare(empty.height, 0)
        mouseClick(empty, 0, 0)
        compare(clickedSpy.count, 0, "a 0 x 0 button cannot be hit")
    }

    function test_toggleFlipsBeforeClicked() {
        var b = makeButton({ togglable: true })
        var seen = []
        b.clicked.connect(function() { seen.push(b.toggled) })
        mouseClick(b)
        compare(seen, [true])
        compare(b.checked, true)
        b.togglable = false
        compare(b.toggled, false, "clearing togglable clears toggled")
    }

    function test_pressedLookIsImmediate() {
        var b = makeButton()
        mousePress(b)
        verify(b.pressed)
        compare(b.opacity, 0.3)
        mouseRelease(b)
        compare(b.opacity, 1)
        b.externallyPressed = true
        compare(b.opacity, 0.3)
        b.externallyPressed = false
        compare(b.opacity, 1)
    }

    function test_disabledFadesAndRefusesClicks() {
        var b = makeButton()
        b.enabled = false
        // Faded, not switched: the opacity has not reached its end at once. (A busy machine can
        // pass over any middle value between two animation ticks, so none is asked for.)
        verify(b.opacity > 0.3, "fades, not jumps: " + b.opacity)
        tryCompare(b, "opacity", 0.3, 1000)
        verify(b.children[0].visible, "a disabled button still shows its picture")
        mouseClick(b)
        compare(clickedSpy.count, 0)
        b.enabled = true
        verify(b.opacity < 1, "fades back, not jumps: " + b.opacity)
        tryCompare(b, "opacity", 1, 1000)
        mouseClick(b)
        compare(clickedSpy.count, 1)
    }

    function test_transparentButtonTakesNoClicks() {
        var b = makeButton()
        b.opacity = 0
        mouseClick(b)
        compare(clickedSpy.count, 0)
    }

    function test_hoverOnlyWhenEnabled_data() {
        return [{ tag: "off", hover: false, signals: 0 }, { tag: "on", hover: true, signals: 1 }]
    }

    function test_hoverOnlyWhenEnabled(data) {
        var b = makeButton({ hoverEnabled: data.hover })
        mouseMove(testCase, 200, 150)
        mouseMove(b, 25, 25)
        compare(b.isHovered, data.hover)
        mouseMove(testCase, 200, 150)
        compare(enteredSpy.count, data.signals)
        compare(exitedSpy.count, data.signals)
        verify(!b.isHovered)
    }

    ExclusiveGroupHolder { id: groupHolder }

    function test_exclusiveGroup() {
        var a = makeButton({ togglable: true, exclusiveGroup: groupHolder.group })
        var c = makeButton({ togglable: true, exclusiveGroup: groupHolder.group, x: 100 })
        mouseClick(a)
        mouseClick(c)
        verify(c.checked)
        verify(!a.checked)
    }
}
