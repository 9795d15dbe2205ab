import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import "item_search.js" as Search
import VekTesting 1.0

TestCase {
    id: testCase
    name: "ModalDialog"
    width: 700
    height: 500
    visible: true
    when: windowShown

    Component {
        id: closeButtonComponent
        QuendaCloseButton {
            property int clicks: 0
            onClicked: ++clicks
        }
    }

    Component {
        id: dialogOverArea
        Item {
            property alias dialog: dialog
            property alias under: under
            anchors.fill: parent
            MouseArea {
                id: under
                property int clicks: 0
                anchors.fill: parent
                onClicked: ++clicks
            }
            QuendaModalDialog {
                id: dialog
                // Events, with the milliseconds since `since` (a Timing.clock(): the fade runs
                // on the animation clock) at which they came.
                property var since: null
                property var events: []
                title: "Title"
                onCloseClicked: events.push({ name: "closeClicked", at: sinceMs(), visible: visible })
                onClosed: events.push({ name: "closed", at: sinceMs(), visible: visible })
                function sinceMs() { return since ? Timing.elapsed(since) : -1 }
            }
        }
    }

    function makeDialog() {
        var holder = createTemporaryObject(dialogOverArea, testCase)
        verify(holder)
        return holder
    }

    function closeLabel(button) {
        return Search.find(button, function(item) { return item.text === "Close" && item.font !== undefined })
    }

    function test_closeButtonShowsItsLabelOnHoverAndDimsWhilePressed() {
        var button = createTemporaryObject(closeButtonComponent, testCase, { x: 100, y: 100 })
        mouseMove(testCase, 10, 10)
        verify(!closeLabel(button).visible)
        mouseMove(button, 25, 25)
        tryVerify(function() { return closeLabel(button).visible })
        compare(closeLabel(button).font.capitalization, Font.AllUppercase, "shown as CLOSE")
        mousePress(button, 25, 25)
        compare(button.opacity, 0.3)
        mouseRelease(button, 25, 25)
        compare(button.opacity, 1)
        compare(button.clicks, 1)
    }

    function test_closeButtonPressReleasedOutsideIsNoClick() {
        var button = createTemporaryObject(closeButtonComponent, testCase, { x: 100, y: 100 })
        mousePress(button, 25, 25)
        mouseMove(button, 200, 200)
        mouseRelease(button, 200, 200)
        compare(button.clicks, 0)
    }

    function test_transparentCloseButtonStillTakesClicks() {
        var button = createTemporaryObject(closeButtonComponent, testCase,
                                           { x: 100, y: 100, buttonOpacity: 0 })
        compare(button.opacity, 0)
        mouseClick(button, 25, 25)
        compare(button.clicks, 1)
    }

    function test_closeButtonClosesAfterTheFade() {
        var holder = makeDialog()
        var dialog = holder.dialog
        dialog.open()
        tryCompare(dialog.dialog, "opacity", 1, 1000)
        var button = Search.find(dialog, function(item) { return item.buttonOpacity !== undefined })
        dialog.since = Timing.clock(testCase)
        mouseClick(button, 25, 25)
        compare(dialog.opened, false)
        compare(dialog.events.length, 1)
        compare(dialog.events[0].name, "closeClicked")
        verify(dialog.visible, "the layer stays during the fade")
        tryVerify(function() { return dialog.events.length === 2 }, 2000)
        compare(dialog.events[1].name, "closed")
        compare(dialog.events[1].visible, false, "hidden before closed()")
        var took = dialog.events[1].at
        verify(took >= 180 && took < 1000, "closed() about 200 ms after the click: " + took)
        compare(holder.under.clicks, 0)
    }

    function test_openDialogSwallowsClicksAndClosedOneTakesNone() {
        var holder = makeDialog()
        holder.dialog.open()
        mouseClick(holder, 10, 10)
        mouseClick(holder, holder.width / 2, holder.height / 2)
        compare(holder.under.clicks, 0, "neither the dimmed area nor the panel lets clicks through")
        holder.dialog.close()
        tryCompare(holder.dialog, "visible", false, 1000)
        mouseClick(holder, 10, 10)
        compare(holder.under.clicks, 1)
    }

    function test_openAndCloseTwiceEmitNothingMore() {
        var holder = makeDialog()
        var dialog = holder.dialog
        dialog.close()
        wait(300)
        compare(dialog.events, [], "closing a closed dialog")
        dialog.open()
        tryCompare(dialog.dialog, "opacity", 1, 1000)
        dialog.open()
        wait(300)
        compare(dialog.events, [], "opening an open dialog")
        compare(dialog.dialog.opacity, 1)
        dialog.close()
        tryVerify(function() { return dialog.events.length === 1 }, 1000)
        compare(dialog.events[0].name, "closed", "close() emits closed() only")
    }

    function test_longStatusWrapsWithinTheColumnAndTitleDoesNot() {
        var holder = makeDialog()
        var dialog = holder.dialog
        dialog.open()
        dialog.status = new Array(60).join("status ")
        dialog.title = new Array(30).join("Title ")
        var status = Search.findText(dialog, dialog.status)
        var title = Search.findText(dialog, dialog.title)
        compare(status.width, 420)
        verify(status.lineCount > 1)
        verify(status.contentWidth <= 420, "wrapped within the column: " + status.contentWidth)
        compare(title.lineCount, 1)
        // Spacers 46 + 10 + 10 + 50 around the title's one fixed 46 px line and the status.
        tryCompare(dialog.dialog, "height", 46 + 46 + 10 + status.height + 10 + 50)
        verify(status.height >= 3 * 17)
    }

    function test_noCloseButtonWhenNotWanted() {
        var holder = makeDialog()
        holder.dialog.showClose = false
        holder.dialog.open()
        var button = Search.find(holder.dialog, function(item) { return item.buttonOpacity !== undefined })
        verify(!button.visible)
    }
}
