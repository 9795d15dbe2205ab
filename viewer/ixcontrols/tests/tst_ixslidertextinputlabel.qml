import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "IxSliderTextInputLabel"
    width: 320
    height: 100
    visible: true
    when: windowShown

    Item { id: holder; x: 20; y: 20; width: 280; height: 60 }
    Component { id: rowComponent; IxSliderTextInputLabel {} }

    function make(props) {
        var r = createTemporaryObject(rowComponent, holder, props || {})
        verify(r)
        return r
    }

    // The highlight, caption, value and unit, as declared.
    function texts(r) { return { label: r.children[1], value: r.children[2], units: r.children[3] } }

    function test_defaults() {
        var r = make()
        var t = texts(r)
        compare([t.label.text, t.value.text, t.units.text], ["", "5.0", ""])
        compare([r.width, r.height], [280, 60])
        compare(r.color.a, 0)
        fuzzyCompare(t.value.x + t.value.width / 2, 140, 0.5)
    }

    function test_layoutAndLooks_data() {
        return [
            { tag: "normal", overlay: false, colour: Style.color.foregroundT },
            { tag: "overlay", overlay: true, colour: Style.color.foregroundBrightT },
        ]
    }

    function test_layoutAndLooks(data) {
        var r = make({ label: "ISO", units: "EV", isOverlay: data.overlay })
        var t = texts(r)
        compare(t.label.x, 18)
        compare(t.units.x + t.units.width, 280 - 18)
        for (var side of [t.label, t.units])
            compare(side.y + side.baselineOffset, t.value.y + t.value.baselineOffset)
        for (var text of [t.label, t.value, t.units])
            compare(String(text.color), String(data.colour))
    }
}
