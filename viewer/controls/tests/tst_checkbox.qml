import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "Checkbox"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component {
        id: checkboxInRoot
        Item {
            property alias box: box
            width: 200
            height: 100
            QuendaCheckbox {
                id: box
                property int clicks: 0
                text: "Short"
                onClicked: ++clicks
            }
        }
    }

    function make(props) {
        var holder = createTemporaryObject(checkboxInRoot, testCase)
        verify(holder)
        for (var name in props)
            holder.box[name] = props[name]
        return holder.box
    }

    function icon(box) { return box.children[0].children[0] }
    function label(box) { return box.children[0].children[1] }

    function test_boxAndLabelToggle_data() {
        return [
            { tag: "box", part: icon },
            { tag: "label", part: label },
        ]
    }

    function test_boxAndLabelToggle(data) {
        var box = make()
        var seen = []
        box.clicked.connect(function() { seen.push(box.toggled) })
        mouseClick(data.part(box))
        compare(box.toggled, true)
        compare(seen, [true], "clicked() comes after the toggle")
        compare(icon(box).source, Qt.resolvedUrl("qrc:/images/checkbox-selected.png"))
        mouseClick(data.part(box))
        compare(box.toggled, false)
        compare(icon(box).source, Qt.resolvedUrl("qrc:/images/checkbox.png"))
        compare(box.clicks, 2)
    }

    function test_clickOutsideTheContentRowDoesNothing() {
        var box = make()
        mouseClick(box, box.width - 5, 10)
        compare(box.toggled, false)
        compare(box.clicks, 0)
    }

    function test_manualToggleOnlyReports() {
        var box = make({ manualToggle: true })
        mouseClick(icon(box))
        compare(box.clicks, 1)
        compare(box.toggled, false)
        compare(icon(box).source, Qt.resolvedUrl("qrc:/images/checkbox.png"))
        box.toggled = true
        compare(icon(box).source, Qt.resolvedUrl("qrc:/images/checkbox-selected.png"))
        compare(box.clicks, 1, "setting toggled emits nothing")
    }

    function test_pressDimsTheBox() {
        var box = make()
        mousePress(icon(box))
        compare(icon(box).opacity, Style.color.pressed)
        compare(box.opacity, 1)
        mouseRelease(icon(box))
        compare(icon(box).opacity, 1)
    }

    function test_disablingFadesAndRefusesClicks() {
        var box = make()
        // On the animation clock, the one the fade runs on.
        var start = Timing.clock(testCase)
        box.enabled = false
        compare(box.opacity, 1, "fades, does not jump")
        mouseClick(icon(box))
        compare(box.clicks, 0)
        tryCompare(box, "opacity", Style.color.disabled, 3000)
        var faded = start.ms
        verify(faded >= 390, "faded in " + faded + " ms")
        box.enabled = true
        tryCompare(box, "opacity", 1, 3000)
        mouseClick(icon(box))
        compare(box.clicks, 1)
    }

    function test_transparentCheckboxRefusesClicks() {
        var box = make({ opacity: 0 })
        mouseClick(icon(box))
        compare(box.clicks, 0)
        compare(box.toggled, false)
    }

    function test_labelWrapsWithinTheRoot() {
        var box = make()
        compare(box.width, 200)
        compare(box.height, 20, "a short label leaves the box's height")
        verify(label(box).width < 160)
        box.text = "A much longer label that cannot possibly fit on one line of this box"
        compare(label(box).width, 160)
        verify(label(box).lineCount > 1)
        compare(box.height, label(box).paintedHeight)
        verify(box.height > 20)
    }
}
