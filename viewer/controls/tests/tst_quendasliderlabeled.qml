import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "QuendaSliderLabeled"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Item { id: holder; x: 40; y: 40; width: 200; height: 150 }
    Component {
        id: listedComponent
        QuendaSliderLabeled {
            property var valueArray: [3000, 4000, 5000, 4000]
            label1Text: "ILLUMINANT"
            label2Text: "D50"
            valueText: "5000"
            sliderComponent.max: 3
            sliderComponent.stepSize: 1
            sliderComponent.value: 2
        }
    }
    Component { id: plainComponent; QuendaSliderLabeled {} }
    SignalSpy { id: modifiedSpy; signalName: "valueModifiedByUser" }
    SignalSpy { id: pressedSpy; signalName: "pressed" }

    function make(component, props) {
        var s = createTemporaryObject(component, holder, props || {})
        verify(s)
        for (var spy of [modifiedSpy, pressedSpy]) {
            spy.clear()
            spy.target = s
        }
        return s
    }

    // Upper caption, lower caption, value, unit, spacer, slider, as declared.
    function parts(s) {
        var c = s.children
        return { label1: c[0], label2: c[1], value: c[2], unit: c[3], anchorline: c[4], slider: c[5] }
    }

    function right(item) { return item.x + item.width }
    function baseline(item) { return item.y + item.baselineOffset }

    function test_setValueFindsTheFirstStrictlyEqualEntry_data() {
        return [
            { tag: "listed", value: 5000, index: 2 },
            { tag: "twice listed", value: 4000, index: 1 },
            { tag: "first entry", value: 3000, index: 0 },
            { tag: "not listed", value: 4500, index: 0 },
            { tag: "the digits as text", value: "4000", index: 0 },
        ]
    }

    function test_setValueFindsTheFirstStrictlyEqualEntry(data) {
        var s = make(listedComponent)
        s.setValue(data.value)
        compare(s.sliderComponent.value, data.index)
        compare(s.getArrayValue(data.value), data.index)
        compare(modifiedSpy.count + pressedSpy.count, 0, "a program's setting is not reported")
    }

    Component {
        id: callerComponent
        QtObject {
            property var slider
            signal go()
            onGo: slider.setValue(4000)
        }
    }

    function test_withoutValueArraySetValueFailsAndKeepsTheValue() {
        var s = make(plainComponent)
        s.sliderComponent.value = 7
        var caller = createTemporaryObject(callerComponent, testCase, { slider: s })
        ignoreWarning(new RegExp("ReferenceError: valueArray is not defined"))
        caller.go()
        compare(s.sliderComponent.value, 7)
    }

    function test_layout_data() {
        return [
            { tag: "without a unit", unit: "" },
            { tag: "with a unit", unit: "K" },
        ]
    }

    function test_layout(data) {
        var s = make(listedComponent, { valueUnitText: data.unit })
        var p = parts(s)
        compare(s.width, 200)
        compare(s.implicitHeight, p.value.height + 20 + 12)
        compare(p.slider.y + p.slider.height + 14, s.height, "14 px below the slider")
        compare(baseline(p.label2), p.anchorline.y)
        compare(baseline(p.value), p.anchorline.y)
        compare(p.anchorline.y + 20, p.slider.y)
        compare(p.label1.y + p.label1.height, p.label2.y)
        compare(p.value.font.pixelSize, 36)
        if (data.unit === "") {
            verify(!p.unit.visible)
            compare(right(p.value), 200 - 4)
        } else {
            compare(right(p.unit), 200)
            compare(right(p.value), p.unit.x - 4)
        }
    }

    function test_modeAndDisablingReachTheParts() {
        var s = make(listedComponent, { valueUnitText: "K" })
        var p = parts(s)
        s.mode = 1
        compare(s.sliderComponent.mode, 1)
        compare(s.sliderComponent.getHandleForMode(), "images/slider-remote-handle.png")
        s.enabled = false
        for (var t of [p.label1, p.label2, p.value, p.unit])
            compare(String(t.color), String(Style.color.foregroundDarkT))
        compare(p.slider.opacity, 0.3)
    }

    function test_objectNamesReachTheirItems() {
        var s = make(listedComponent, { sliderTextObjectName: "valueText",
                                        sliderHandleObjectName: "handle",
                                        sliderCurrentObjectName: "dot" })
        compare(findChild(s, "valueText").text, "5000")
        verify(findChild(s, "handle"))
        verify(findChild(s, "dot"))
    }

    function test_signalsOfTheSliderAreRepeated() {
        var s = make(listedComponent)
        var slider = parts(s).slider
        mousePress(slider, 30, 6)
        compare(pressedSpy.count, 1)
        mouseRelease(slider, 30, 6)
        compare(modifiedSpy.count, 1)
        compare(s.sliderComponent.value, 0)
    }
}
