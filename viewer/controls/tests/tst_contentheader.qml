import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "item_search.js" as Search
import VekTesting 1.0

TestCase {
    id: testCase
    name: "ContentHeader"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: headerInParent
        Item {
            property alias header: header
            width: 300
            height: 150
            QuendaContentHeader { id: header }
        }
    }

    function make() {
        var holder = createTemporaryObject(headerInParent, testCase)
        verify(holder)
        return holder.header
    }

    function slot(header) {
        return Search.find(header, function(item) { return item._activeLabel !== undefined })
    }
    function line(header) { return header.children[1] }

    // The texts of the shown label that are drawn, left to right.
    function shownTexts(header) {
        var label = slot(header)._activeLabel
        var texts = Search.findAll(label, function(item) {
            return item.font !== undefined && item.visible && item.text !== ""
        })
        texts.sort(function(a, b) { return a.x - b.x })
        return texts
    }

    function test_labelTexts_data() {
        return [
            { tag: "name and status", text1: "a", text2: "b", shown: ["a", " - ", "b"] },
            { tag: "no status", text1: "a", text2: "", shown: ["a", " - "] },
            { tag: "no name", text1: "", text2: "b", shown: ["b"] },
        ]
    }

    function test_labelTexts(data) {
        var header = make()
        header.showLabel(data.text1, data.text2)
        tryVerify(function() { return slot(header)._activeLabel && slot(header)._activeLabel.text1 === data.text1 })
        var texts = shownTexts(header)
        compare(texts.map(function(t) { return t.text }), data.shown)
        for (var i = 0; i < texts.length; ++i)
            compare(texts[i].font.bold, texts[i].text === "b", "only the status is bold: " + texts[i].text)
    }

    function test_newLabelSlidesDownIntoPlace() {
        var header = make()
        header.showLabel("first", "one")
        tryVerify(function() { return slot(header)._activeLabel && slot(header)._activeLabel.text1 === "first" })
        wait(400)
        // On the animation clock, the one the slide runs on.
        var start = Timing.clock(testCase)
        header.showLabel("second", "two")
        var label = null
        tryVerify(function() {
            label = slot(header)._activeLabel
            return label && label.text1 === "second"
        })
        verify(label.parent.y < 0, "comes in from above: " + label.parent.y)
        tryCompare(label.parent, "y", 0, 2000)
        verify(start.ms >= 250, "slides for about 300 ms: " + start.ms)
    }

    function test_iconSitsBeforeTheText() {
        var header = make()
        header.showLabel("a", "b", "qrc:/images/checkbox.png")
        var label = null
        tryVerify(function() {
            label = slot(header)._activeLabel
            return label && label.text1 === "a"
        })
        var image = Search.find(label, function(item) { return item.sourceSize !== undefined })
        var text = Search.findText(label, "a")
        tryCompare(image, "status", Image.Ready)
        verify(image.width > 0)
        tryCompare(text, "x", image.x + image.width + 4)
        var row = image.parent
        fuzzyCompare(row.x + row.width / 2, header.width / 2, 1, "the row stays centred")
    }

    function test_modeLineFadesOutChangesColourAndFadesIn() {
        var header = make()
        compare(line(header).width, 280)
        // On the animation clock, started before the change so that it never reads less than the
        // fades have run.
        var start = Timing.clock(testCase)
        header.mode = header.modeAttention
        tryVerify(function() { return Qt.colorEqual(line(header).color, Style.color.attention) }, 2000)
        var changedAt = start.ms
        verify(changedAt >= 180, "colour changes after the fade-out: " + changedAt)
        verify(line(header).opacity < 0.2, "and while the line is invisible: " + line(header).opacity)
        tryCompare(line(header), "opacity", 1, 2000)
        verify(start.ms >= 370, "in again 400 ms after the change: " + start.ms)
        header.mode = header.modeNone
        tryCompare(line(header), "color", Qt.rgba(0, 0, 0, 0), 2000)
        verify(Qt.colorEqual(line(header).color, "transparent"))
    }

    function test_messageHangsBelowTheBar() {
        var header = make()
        header.showMessage("hello")
        var text = null
        tryVerify(function() {
            text = Search.findText(header, "hello")
            return text !== null
        })
        var box = Search.find(header, function(item) { return item.showMessage !== undefined && item !== header })
        // Once popped in.
        tryVerify(function() { return box.mapToItem(header, 0, 0).y === 20 + 10 }, 2000,
                  "top 10 px below the bar: " + box.mapToItem(header, 0, 0).y)
        fuzzyCompare(box.x + box.width / 2, header.width / 2, 1)
    }
}
