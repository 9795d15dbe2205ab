import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import "qrc:/"
import "item_search.js" as Search

TestCase {
    id: testCase
    name: "UpdateInfoDialog"
    when: windowShown

    Component {
        id: dialogComponent
        QuendaUpdateInfoDialog {}
    }

    TextMetrics { id: metrics }

    function make() {
        var d = createTemporaryObject(dialogComponent, testCase)
        verify(d)
        d.show()
        tryCompare(d, "visible", true)
        return d
    }

    function area(d) {
        return Search.find(d.contentItem, function(item) { return item.flickableDirection !== undefined })
    }

    function notes(d) {
        return Search.find(d.contentItem, function(item) {
            return item.wrapMode !== undefined && item.textFormat !== undefined
        })
    }

    function test_windowIsASmallApplicationModalDialog() {
        var d = make()
        compare(d.width, 520)
        compare(d.height, 336)
        compare(d.modality, Qt.ApplicationModal)
        compare(d.title, "New firmware release notes")
        compare(area(d).height, 276)
        compare(area(d).width, 460)
        verify(!area(d).interactive, "an empty text does not scroll")
        d.hide()
        verify(!d.visible)
    }

    function test_oneLineTooManyScrollsToItsLastLine() {
        var d = make()
        d.externalChangelogText = "line"
        var lineHeight = notes(d).contentHeight
        var lines = Math.floor((276 - 20) / lineHeight) + 1
        var text = []
        for (var i = 1; i <= lines; ++i)
            text.push("line " + i)
        d.externalChangelogText = text.slice(0, lines - 1).join("\n")
        verify(!area(d).interactive && !area(d).clip, "one line fewer fits")
        d.externalChangelogText = text.join("\n")
        verify(area(d).interactive && area(d).clip)
        mouseDrag(area(d), 200, 250, 0, -200)
        tryCompare(area(d), "moving", false, 3000)
        compare(area(d).contentY, area(d).contentHeight - area(d).height, "scrolled to the end")
        verify(notes(d).y + notes(d).contentHeight - area(d).contentY <= area(d).height, "last line inside")
    }

    function test_tallerWindowTallerArea() {
        var d = make()
        d.height = 436
        tryCompare(area(d), "height", 376)
        compare(d.maximumHeight, 550)
    }

    // Release notes come from outside: markup in them is shown, not interpreted.
    function test_markupIsShownLiterally() {
        var d = make()
        d.externalChangelogText = "<b>x</b>"
        metrics.font = notes(d).font
        metrics.text = d.externalChangelogText
        verify(Math.abs(notes(d).contentWidth - metrics.advanceWidth) < 2,
               "the tags take their room: " + notes(d).contentWidth + " vs " + metrics.advanceWidth)
    }
}
