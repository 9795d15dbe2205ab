import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "DialogText"

    Component {
        id: textComponent
        QuendaDialogText { text: "Some text" }
    }

    function make(props) {
        var t = createTemporaryObject(textComponent, testCase, props || {})
        verify(t)
        return t
    }

    function test_defaultIsMainHeading() {
        var t = make()
        compare(t.type, t.h1)
        compare(t.font, QuendaFonts.dialogH1)
        compare(t.color, Style.color.dialogActive)
        compare(t.lineHeight, 32)
        compare(t.lineHeightMode, Text.FixedHeight)
    }

    function test_types_data() {
        return [
            { tag: "h1", type: 1, font: "dialogH1", color: "dialogActive", line: 32 },
            { tag: "h2", type: 2, font: "dialogH2", color: "dialogForegroundDark", line: 30 },
            { tag: "h3", type: 3, font: "dialogH3", color: "dialogForegroundDark", line: 19 },
            { tag: "h4", type: 4, font: "dialogH4", color: "dialogForegroundDark", line: 19 },
            { tag: "b1", type: 5, font: "dialogB1", color: "dialogForegroundBright", line: 14 },
            { tag: "b2", type: 6, font: "dialogB2", color: "dialogForegroundDark", line: 14 },
            { tag: "t1", type: 7, font: "dialogT1", color: "dialogForegroundBright", line: 14 },
            { tag: "t2", type: 8, font: "dialogT2", color: "dialogForegroundDark", line: 14 },
            { tag: "bt1", type: 9, font: "dialogBT1", color: "dialogForegroundMedium", line: 20 },
            { tag: "bt2", type: 10, font: "dialogBT2", color: "dialogForegroundDark", line: 12 },
            { tag: "tb", type: 11, font: "dialogTB", color: "dialogForegroundDark", line: 12 },
            { tag: "b4", type: 12, font: "dialogB4", color: "dialogForegroundBright", line: 12 },
            { tag: "d1", type: 13, font: "dialogD1", color: "dialogForegroundMedium", line: 8 },
            { tag: "d2", type: 14, font: "dialogD2", color: "dialogForegroundDark", line: 8 },
        ]
    }

    function test_types(data) {
        var t = make()
        // The constant of the instance itself names the type.
        t.type = t[data.tag]
        compare(t.type, data.type)
        compare(t.font, QuendaFonts[data.font])
        compare(t.color, Style.color[data.color])
        compare(t.lineHeight, data.line)
    }

    function test_invalidType_data() {
        return [{ tag: "0", type: 0 }, { tag: "15", type: 15 }]
    }

    function test_invalidType(data) {
        var t = make()
        // Once from the colour binding and once from the font binding.
        ignoreWarning(new RegExp("Invalid type: " + data.type + "$"))
        ignoreWarning(new RegExp("Invalid type: " + data.type + "$"))
        t.type = data.type
        compare(t.color, "#ff0000")
        compare(t.font, QuendaFonts.dialogH1)
        compare(t.lineHeight, 32)
    }
}
