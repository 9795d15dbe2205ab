import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "MiddleZebraSlider"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Item { id: holder; x: 40; y: 40; width: 200; height: 150 }
    Component {
        id: sliderComponent
        MiddleZebraSlider {
            label1Text: "ZEBRA"
            label2Text: "%"
            valueText: "49-52"
            sliderComponent.min: 40
            sliderComponent.max: 95
            sliderComponent.valueMin: 49
            sliderComponent.valueMax: 52
        }
    }
    SignalSpy { id: modifiedSpy; signalName: "valueModifiedByUser" }

    function makeSlider(props) {
        var s = createTemporaryObject(sliderComponent, holder, props || {})
        verify(s)
        modifiedSpy.clear()
        modifiedSpy.target = s
        return s
    }

    // Upper caption, lower caption, read-out, unit, spacer, slider, as declared.
    function parts(s) {
        var c = s.children
        return { label1: c[0], label2: c[1], value: c[2], unit: c[3], anchorline: c[4], slider: c[5] }
    }

    function right(item) { return item.x + item.width }
    function baseline(item) { return item.y + item.baselineOffset }

    function test_layout_data() {
        return [
            { tag: "without a unit", unit: "" },
            { tag: "with a unit", unit: "K" },
        ]
    }

    function test_layout(data) {
        var s = makeSlider({ valueUnitText: data.unit })
        var p = parts(s)
        compare(s.width, 200, "as wide as its parent")
        compare(s.implicitHeight, p.value.height + 20 + 12)
        compare(p.slider.y + p.slider.height, s.height, "the slider at the bottom")
        compare(p.anchorline.y + 20, p.slider.y)
        compare(baseline(p.label2), p.anchorline.y)
        compare(baseline(p.value), p.anchorline.y)
        compare(p.label1.y + p.label1.height, p.label2.y, "the upper caption on the lower one")
        compare([p.label1.x, p.label2.x], [0, 0])
        compare(p.value.font.pixelSize, 42)
        if (data.unit === "") {
            verify(!p.unit.visible)
            compare(right(p.value), 200 - 4)
        } else {
            verify(p.unit.visible)
            compare(right(p.unit), 200)
            compare(right(p.value), p.unit.x - 4)
            compare(baseline(p.unit), baseline(p.value))
        }
    }

    function test_disablingDimsEveryTextAndTheSlider() {
        var s = makeSlider({ valueUnitText: "K" })
        var p = parts(s)
        compare([p.label1.color, p.value.color].map(String), [Style.color.foregroundT, Style.color.foregroundT].map(String))
        compare([p.label2.color, p.unit.color].map(String),
                [Style.color.foregroundMediumT, Style.color.foregroundMediumT].map(String))
        s.enabled = false
        for (var t of [p.label1, p.label2, p.value, p.unit])
            compare(String(t.color), String(Style.color.foregroundDarkT))
        compare(p.slider.opacity, 0.3)
    }

    function test_modeReachesTheSliderAfterCompletion() {
        var s = makeSlider()
        compare(s.sliderComponent.mode, 0)
        s.mode = 1
        compare(s.sliderComponent.mode, 1)
        compare(s.sliderComponent.getCurrentValueForMode(), "images/slider-remote-value-current.png")
    }

    // One drag of either handle: one signal, at the release.
    function test_oneDragOneSignal() {
        var s = makeSlider()
        var slider = parts(s).slider
        var lower = 6 + 188 * 9 / 55   // the lower handle's centre
        mousePress(slider, lower, 6)
        mouseMove(slider, lower - 10, 6)
        mouseMove(slider, lower - 20, 6)
        compare(modifiedSpy.count, 0)
        mouseRelease(slider, lower - 20, 6)
        compare(modifiedSpy.count, 1)
        verify(s.sliderComponent.valueMin < 49)
    }
}
