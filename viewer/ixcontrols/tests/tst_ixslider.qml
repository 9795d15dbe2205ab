import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

Item {
    width: 320
    height: 300

    Rectangle { id: backdrop; width: 320; height: 300; color: "#000000" }
    Component { id: sliderComponent; IxSlider { x: 20; y: 20; width: 280 } }
    Component { id: rowComponent; IxSliderTextInputLabel {} }
    Item { id: rowHolder; x: 20; y: 180; width: 280; height: 60 }

    TestCase {
        id: sliderCase
        name: "IxSlider"
        when: windowShown

        function make(props) {
            var s = createTemporaryObject(sliderComponent, backdrop, props || {})
            verify(s)
            return s
        }

        // The caption, value and unit; the rail and the handle with its dot and ring.
        function parts(s) {
            var text = s.children[0].children
            var controls = s.children[1].children
            var handle = controls[1]
            return { label: text[1], value: text[2], unit: text[3], rail: controls[0],
                     handle: handle, dot: handle.children[0], ring: handle.children[1] }
        }

        function test_defaults() {
            var s = make()
            var p = parts(s)
            compare([p.label.text, p.value.text, p.unit.text], ["Label", "5.0", "Units"])
            compare([s.implicitWidth, s.implicitHeight], [200, 100])
            compare(p.dot.mapToItem(p.rail, p.dot.width / 2, 0).x, 81.5)
            compare(p.handle.mapToItem(p.rail, 0, p.handle.height / 2).y, 6.5, "centred on the rail")
            compare([p.rail.width, p.rail.height], [200, 13])
            compare(p.rail.mapToItem(s, 0, 0).y, p.value.height + 7)
            compare([p.label.x, p.unit.x + p.unit.width], [3, 280 - 3])
            waitForRendering(backdrop)
            var image = grabImage(backdrop)
            var at = p.dot.mapToItem(backdrop, p.dot.width / 2, p.dot.height / 2)
            compare(String(image.pixel(Math.floor(at.x), Math.floor(at.y))), "#94d82a", "the green dot")
        }

        function test_valueChangesOnlyTheText() {
            var s = make()
            var p = parts(s)
            var handleX = p.handle.x
            s.value = 97.25
            compare(p.value.text, "97.3")
            compare(p.handle.x, handleX)
        }

        function test_looks_data() {
            return [
                { tag: "normal", props: {}, rail: "images/slider-rail.png",
                  dot: "images/slider-handle-current.png", ring: "images/slider-handle-new.png",
                  side: Style.color.foregroundMediumT },
                { tag: "other rail", props: { background: "images/slider-rail-12.png" },
                  rail: "images/slider-rail-12.png", dot: "images/slider-handle-current.png",
                  ring: "images/slider-handle-new.png", side: Style.color.foregroundMediumT },
                { tag: "overlay", props: { overlay: true, background: "images/slider-rail-12.png" },
                  rail: "images/slider-overlay-rail.png", dot: "images/slider-overlay-handle-current.png",
                  ring: "images/slider-overlay-handle-new.png", side: Style.color.foregroundT },
            ]
        }

        function test_looks(data) {
            var p = parts(make(data.props))
            for (var pair of [[p.rail, data.rail], [p.dot, data.dot], [p.ring, data.ring]])
                verify(String(pair[0].source).endsWith(pair[1]), pair[0].source + " for " + pair[1])
            compare([p.label.color, p.unit.color].map(String), [data.side, data.side].map(String))
            compare(String(p.value.color), String(Style.color.foregroundT))
        }

        function test_hoverOnTheHandleShowsTheRing() {
            var s = make()
            var p = parts(s)
            verify(p.dot.visible && !p.ring.visible)
            mouseMove(p.handle, 21, 21)
            verify(!p.dot.visible && p.ring.visible)
            mouseMove(p.handle, 60, 21)
            verify(p.dot.visible && !p.ring.visible)
        }
    }

    // The value text and its highlight, alike in IxSlider and IxSliderTextInputLabel.
    TestCase {
        name: "IxValueText"
        when: windowShown

        function make(data, props) {
            var item = data.slider ? createTemporaryObject(sliderComponent, backdrop, props)
                                   : createTemporaryObject(rowComponent, rowHolder, props)
            verify(item)
            var value = data.slider ? item.children[0].children[2] : item.children[2]
            var highlight = data.slider ? item.children[0].children[0] : item.children[0]
            return { item: item, value: value, highlight: highlight }
        }

        function init_data() {
            return [
                { tag: "IxSlider", slider: true },
                { tag: "IxSliderTextInputLabel", slider: false },
            ]
        }

        function test_formatting_data() { return init_data() }
        function test_formatting(data) {
            var t = make(data, { value: 7.5, decimals: 0 })
            compare(t.value.text, "8")
            t.item.decimals = 1
            t.item.value = 12.25
            compare(t.value.text, "12.3")
            t.item.decimals = 2.9
            compare(t.value.text, "12.25", "a fractional count is cut")
            ignoreWarning(new RegExp("RangeError"))
            t.item.decimals = 21
            compare(t.value.text, "12.25", "kept")
        }

        function test_highlightOnlyUnderThePointer_data() { return init_data() }
        function test_highlightOnlyUnderThePointer(data) {
            var t = make(data, {})
            compare(t.highlight.opacity, 0)
            compare(t.highlight.width, t.value.width + 10)
            compare(t.highlight.height, t.value.height - 20)
            compare(String(t.highlight.color), String(Style.color.inputFocus))
            mouseMove(t.value, t.value.width / 2, t.value.height / 2)
            compare(t.highlight.opacity, 1)
            mouseMove(t.value, t.value.width / 2, 2)
            compare(t.highlight.opacity, 0, "the value's top is outside the highlight")
            mouseMove(t.value, t.value.width / 2, t.value.height / 2)
            mousePress(t.value, t.value.width / 2, t.value.height / 2)
            mouseRelease(t.value, t.value.width / 2, t.value.height / 2)
            compare(t.value.text, data.slider ? "5.0" : "5.0", "a press edits nothing")
            mouseMove(backdrop, 5, 295)
            compare(t.highlight.opacity, 0)
        }
    }
}
