import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "item_search.js" as Search

TestCase {
    id: testCase
    name: "TabView"
    width: 800
    height: 500
    visible: true
    when: windowShown

    Component {
        id: threeTabs
        QuendaTabView {
            x: 100
            width: 600
            enableBackgroundLine: true
            Tab { title: "One"; Item { implicitHeight: 200 } }
            Tab { title: "Two"; Item {} }
            Tab { title: "Three" }
        }
    }
    Component {
        id: eightTabs
        QuendaTabView {
            width: 400
            Tab { title: "1" } Tab { title: "2" } Tab { title: "3" } Tab { title: "4" }
            Tab { title: "5" } Tab { title: "6" } Tab { title: "7" } Tab { title: "8" }
        }
    }
    Component {
        id: oneTab
        QuendaTabView {
            width: 300
            Tab { title: "Only" }
        }
    }
    Component {
        id: noTabs
        QuendaTabView { width: 300 }
    }

    function make(component) {
        var view = createTemporaryObject(component, testCase)
        verify(view)
        tryVerify(function() { return buttons(view).length > 0 || component === noTabs })
        waitForRendering(view)
        return view
    }

    function buttons(view) {
        var found = Search.findAll(view, function(item) { return item.isFirst !== undefined })
        found.sort(function(a, b) { return a.mapToItem(view, 0, 0).x - b.mapToItem(view, 0, 0).x })
        return found
    }

    function rules(view) {
        var found = Search.findAll(view, function(item) { return item.sideMargins !== undefined })
        found.sort(function(a, b) { return a.mapToItem(view, 0, 0).x - b.mapToItem(view, 0, 0).x })
        return found
    }

    // The two cap rectangles of a button: radius of the left and of the right end.
    function childList(item) {
        var list = []
        for (var i = 0; i < item.children.length; ++i)
            list.push(item.children[i])
        return list
    }

    function endRadii(button) {
        var caps = childList(button).filter(function(item) { return item.clip })
        caps.sort(function(a, b) { return a.x - b.x })
        return [caps[0].children[0].radius, caps[1].children[0].radius]
    }

    function test_threeTabsCentredWithTheRuleToTheirEnds() {
        var view = make(threeTabs)
        var b = buttons(view)
        compare(b.length, 3)
        for (var i = 0; i < 3; ++i)
            compare(b[i].width, 138)
        compare(view._tabButtonBarWidth, 418)
        var left = b[0].mapToItem(view, 0, 0).x
        var right = b[2].mapToItem(view, b[2].width, 0).x
        compare(right - left, 418)
        fuzzyCompare(left, (600 - 418) / 2, 1)
        var r = rules(view)
        compare(r.length, 2)
        compare(r[0].width, 131)
        compare(r[1].width, 131)
        compare(r[0].mapToItem(view, 0, 0).x, -40)
        compare(r[1].mapToItem(view, r[1].width, 0).x, 640)
        fuzzyCompare(r[0].mapToItem(view, 0, 0).y + r[0].height / 2, 15, 0.5, "on the bar's middle line")
        compare(endRadii(b[0]), [15, 0])
        compare(endRadii(b[1]), [0, 0])
        compare(endRadii(b[2]), [0, 15])
        // The rule follows the number of tabs even while the buttons keep their capped width.
        Search.find(view, function(item) { return typeof item.removeTab === "function" }).removeTab(2)
        tryCompare(view, "_tabButtonBarWidth", 278)
        tryCompare(r[0], "width", (600 + 80 - 278) / 2)
    }

    function test_selectedButtonColours() {
        var view = make(threeTabs)
        var b = buttons(view)
        var middle = function(button) { return childList(button).filter(function(item) { return !item.clip })[0] }
        verify(Qt.colorEqual(middle(b[0]).color, Style.color.dialogActive))
        verify(Qt.colorEqual(middle(b[1]).color, Style.color.dialogForegroundBright))
        view.currentIndex = 1
        verify(Qt.colorEqual(middle(b[0]).color, Style.color.dialogForegroundBright))
        verify(Qt.colorEqual(middle(b[1]).color, Style.color.dialogActive))
        verify(Qt.colorEqual(Search.findText(b[1], "Two").color, Style.color.dialogForegroundBright))
    }

    function test_manyTabsShareTheWidth() {
        var view = make(eightTabs)
        var b = buttons(view)
        compare(b.length, 8)
        for (var i = 0; i < 8; ++i)
            compare(b[i].width, 400 / 8 - 2)
        compare(rules(view).length, 0, "no rule unless asked for")
    }

    function test_singleTabIsRoundedAtBothEnds() {
        var view = make(oneTab)
        compare(endRadii(buttons(view)[0]), [15, 15])
    }

    function test_implicitHeightFollowsTheLoadedPage() {
        var view = make(threeTabs)
        compare(view.implicitHeight, 260)
        view.currentIndex = 1
        compare(view.implicitHeight, 30, "a page without a height")
        view.currentIndex = 2
        compare(view.implicitHeight, 30, "a page without content")
        var empty = make(noTabs)
        compare(empty.implicitHeight, 30)
    }

    function test_disablingRefusesClicksAtOnceAndFades() {
        var view = make(threeTabs)
        var b = buttons(view)
        mouseClick(b[1])
        compare(view.currentIndex, 1, "an enabled button takes clicks")
        view.enabled = false
        mouseClick(b[2])
        compare(view.currentIndex, 1)
        wait(100)
        verify(b[2].opacity < 1 && b[2].opacity > 0.3, "fading: " + b[2].opacity)
        tryCompare(b[2], "opacity", 0.3, 2000)
        view.enabled = true
        tryCompare(b[2], "opacity", 1, 2000)
        mouseClick(b[2])
        compare(view.currentIndex, 2)
    }
}
