import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "item_search.js" as Search

TestCase {
    id: testCase
    name: "DialogFields"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component {
        id: textFieldComponent
        QuendaDialogTextField { text: "path" }
    }
    Component {
        id: comboComponent
        QuendaDialogComboBox { width: 150; model: ["first", "second"] }
    }
    Component {
        id: checkBoxComponent
        QuendaDialogCheckBox {
            property int clicks: 0
            width: 200
            text: "Label"
            onClicked: ++clicks
        }
    }
    Component {
        id: tableComponent
        QuendaDialogTableView {
            width: 200
            height: 200
            model: 4
            TableViewColumn { width: 200 }
        }
    }

    function make(component, props) {
        var control = createTemporaryObject(component, testCase, props || {})
        verify(control)
        waitForRendering(control)
        return control
    }

    function test_textFieldReturnsToWhiteAndDark() {
        var field = make(textFieldComponent)
        var background = function() {
            return Search.find(field, function(item) { return item.implicitWidth === 100 && item.implicitHeight === 20 && item.color !== undefined })
        }
        var input = Search.find(field, function(item) {
            return item !== field && item.cursorPosition !== undefined && item.color !== undefined
        })
        field.transparentBackground = true
        verify(Qt.colorEqual(background().color, Style.color.transparent))
        verify(Qt.colorEqual(input.color, Style.color.dialogForegroundDarkish))
        field.transparentBackground = false
        verify(Qt.colorEqual(background().color, Style.color.dialogForegroundBright))
        verify(Qt.colorEqual(input.color, Style.color.dialogForegroundDark))
        compare(input.font.pixelSize, 12)
    }

    function test_disabledComboBoxFadesAndItsArrowDimsWhilePressed() {
        var combo = make(comboComponent)
        var arrow = Search.find(combo, function(item) {
            return item.source !== undefined && String(item.source).indexOf("icon-dialog-dropdown") >= 0
        })
        var text = Search.findText(combo, "first")
        verify(arrow && text)
        verify(Qt.colorEqual(text.color, Style.color.dialogForegroundDark))
        compare(arrow.parent.opacity, 1)
        mousePress(combo, 20, 10)
        compare(arrow.opacity, 0.3)
        mouseRelease(combo, 20, 10)
        combo.__popup.__dismissMenu()
        tryVerify(function() { return !combo.pressed })
        combo.enabled = false
        compare(arrow.opacity, 1)
        compare(arrow.parent.opacity, 0.3)
        verify(Qt.colorEqual(text.color, Style.color.dialogForegroundMedium))
    }

    function test_checkBoxLabelHeights() {
        var box = make(checkBoxComponent)
        qmlWarnings.clear()
        var label = Search.findText(box, "Label")
        compare(label.height, 14, "one line as tall as the square")
        compare(label.parent.implicitHeight, 14, "an empty informative text takes no room")
        box.text = "A label long enough to need a second line in two hundred pixels"
        compare(label.lineCount, 2)
        compare(label.parent.implicitHeight, 28)
        box.informativeText = "More"
        var informative = Search.findText(box, "More")
        compare(label.parent.implicitHeight, 28 + informative.height + 3)
        compare(informative.y, 28 + 3)
        tryCompare(box, "height", 28 + informative.height + 3)
        var square = Search.find(box, function(item) { return item.width === 14 && item.height === 14 && item.color !== undefined })
        compare(square.mapToItem(box, 0, 0).y, label.mapToItem(box, 0, 0).y, "the square level with the first line")
        compare(qmlWarnings.messages, [], "growing the label settles without a loop")
    }

    // A click on the label is a click on the box, whose listeners hear it.
    function test_checkBoxLabelClickToggles() {
        var box = make(checkBoxComponent)
        var label = Search.findText(box, "Label")
        mouseClick(label)
        compare(box.checked, true)
        compare(box.clicks, 1)
        mouseClick(label)
        compare(box.checked, false)
        compare(box.clicks, 2)
        mouseClick(box, 7, 7)
        compare(box.checked, true, "the square toggles as before")
        compare(box.clicks, 3)
    }

    function test_tableRowsAndSelection() {
        var table = make(tableComponent)
        table.selection.select(1)
        var rows = []
        tryVerify(function() {
            rows = Search.findAll(table, function(item) { return item.height === 30 && item.color !== undefined && item.radius !== undefined })
            return rows.length >= 4
        })
        var selected = rows.filter(function(row) { return Qt.colorEqual(row.color, Style.color.dialogActive) })
        compare(selected.length, 1, "one green row")
        compare(table.rowHeight, 30)
    }
}
