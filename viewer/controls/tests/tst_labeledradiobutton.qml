import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "item_search.js" as Search

TestCase {
    id: testCase
    name: "LabeledRadioButton"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: groupComponent
        Column {
            property alias first: first
            property alias second: second
            property var clicks: []
            width: 200
            ExclusiveGroup { id: group }
            QuendaLabeledRadioButton {
                id: first
                width: 200
                text: "First"
                exclusiveGroup: group
                onClicked: clicks = clicks.concat(["first"])
            }
            QuendaLabeledRadioButton {
                id: second
                width: 200
                text: "Second"
                exclusiveGroup: group
                onClicked: clicks = clicks.concat(["second"])
            }
        }
    }

    function makeGroup() {
        var group = createTemporaryObject(groupComponent, testCase)
        verify(group)
        wait(50)  // the style's row places the label when the window next draws
        return group
    }

    function labelText(radio) { return Search.findText(radio, radio.text) }
    function indicator(radio) {
        return Search.find(radio, function(item) {
            return String(item.source).indexOf("icon-dialog-radiobutton") >= 0 })
    }
    function informative(radio) {
        return Search.find(radio, function(item) {
            return item.font !== undefined && item.font.pixelSize === 12 })
    }

    function test_labelLineAndInformativeText() {
        var radio = makeGroup().first
        qmlWarnings.clear()
        compare(radio.height, 16, "one 16 px line without an explanation")
        verify(!informative(radio).visible)
        var label = labelText(radio)
        compare(label.font.pixelSize, 14)
        compare(label.height, 16)
        verify(Qt.colorEqual(label.color, Style.color.dialogForegroundDark))

        radio.informativeText = "An explanation long enough to need several lines under the label of this button"
        var info = informative(radio)
        verify(info.visible)
        verify(info.lineCount > 1, "wraps")
        compare(info.width, label.width)
        compare(info.lineHeight, 14)
        verify(Qt.colorEqual(info.color, Style.color.dialogForegroundMedium))
        compare(info.mapToItem(radio, 0, 0).y, 16, "directly under the label line")
        compare(radio.height, 16 + info.height)
        compare(indicator(radio).mapToItem(radio, 0, 0).y, 0, "the indicator stays at the top")
        radio.informativeText = ""
        compare(radio.height, 16, "and shrinks back")
        compare(qmlWarnings.messages, [])
    }

    function test_longLabelKeepsOneLine() {
        var radio = makeGroup().first
        radio.text = "A label far too long for the two hundred pixels this button has been given"
        var label = labelText(radio)
        compare(label.lineCount, 1)
        compare(label.elide, Text.ElideNone)
        compare(radio.height, 16)
    }

    function test_indicatorFollowsChecked() {
        var radio = makeGroup().first
        compare(indicator(radio).source, Qt.resolvedUrl("qrc:/images/icon-dialog-radiobutton.png"))
        radio.checked = true
        compare(indicator(radio).source, Qt.resolvedUrl("qrc:/images/icon-dialog-radiobutton-on.png"))
    }

    // The control's own mouse handling covers most of the label; the label's click area takes
    // the clicks on the part of the label past the control's edge.
    function labelOwnPoint(radio) {
        var label = labelText(radio)
        var point = label.mapToItem(radio, label.width - 1, label.height / 2)
        verify(point.x >= radio.width, "the label's end lies past the control: " + point.x)
        return point
    }

    function test_labelClickIsAClickOnTheButton() {
        var group = makeGroup()
        var point = labelOwnPoint(group.second)
        mouseClick(group.second, point.x, point.y)
        verify(group.second.checked)
        verify(!group.first.checked)
        compare(group.clicks, ["second"])
        mouseClick(group.second, point.x, point.y)
        verify(group.second.checked, "a checked button of a group stays checked")
        compare(group.clicks, ["second", "second"])
    }

    function test_clickOnTheControlChecksAsTheStockButton() {
        var group = makeGroup()
        mouseClick(labelText(group.first))
        verify(group.first.checked)
        mouseClick(labelText(group.second))
        verify(group.second.checked && !group.first.checked)
        compare(group.clicks, ["first", "second"])
    }
}
