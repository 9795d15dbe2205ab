import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "IxSliderLabel"
    width: 300
    height: 100
    visible: true
    when: windowShown

    Item { id: holder; y: 40; width: 260; height: 60 }
    Component { id: labelComponent; IxSliderLabel {} }

    function makeLabel(props) {
        var l = createTemporaryObject(labelComponent, holder, props || {})
        verify(l)
        return l
    }

    // Left, title, right, in the order the row declares them.
    function texts(l) { return { left: l.children[0], title: l.children[1], right: l.children[2] } }

    function test_emptyRowSpansItsParent() {
        var l = makeLabel()
        compare(l.width, 260)
        compare(l.height, 1)
        for (var t of [l.label, l.leftText, l.rightText])
            compare(t, "")
        compare(l.color.a, 0, "the row paints nothing")
        holder.width = 200
        compare(l.width, 200)
        holder.width = 260
    }

    function test_textsShareTheTitlesBaseline() {
        var l = makeLabel({ label: "iso", leftText: "100", rightText: "6400" })
        var t = texts(l)
        compare(t.title.text, "iso", "the title keeps its case")
        compare(t.title.font.capitalization, Font.AllUppercase)
        compare([t.left.font.pixelSize, t.title.font.pixelSize, t.right.font.pixelSize], [14, 10, 12])
        compare(t.title.y, 0)
        compare(t.title.x + t.title.width / 2, 130)
        compare(t.left.x, 18)
        compare(t.right.x + t.right.width, 260 - 18)
        for (var side of [t.left, t.right])
            compare(side.y + side.baselineOffset, t.title.y + t.title.baselineOffset)
        verify(t.left.y < 0, "the larger side texts reach above the row")
        verify(!l.clip)
    }

    function test_overlayBrightensEveryText_data() {
        return [
            { tag: "normal", overlay: false,
              colours: [Style.color.foregroundMediumT, Style.color.foregroundT, Style.color.foregroundMediumT] },
            { tag: "overlay", overlay: true,
              colours: [Style.color.foregroundBrightT, Style.color.foregroundBrightT, Style.color.foregroundBrightT] },
        ]
    }

    function test_overlayBrightensEveryText(data) {
        var t = texts(makeLabel({ isOverlay: data.overlay }))
        compare([t.left.color, t.title.color, t.right.color].map(String), data.colours.map(String))
    }
}
