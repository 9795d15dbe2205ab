import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

Item {
    width: 500
    height: 500

    Rectangle { id: backdrop; anchors.fill: parent; color: "#000000" }
    Item { id: holder; width: 400; height: 500 }

    Component { id: emptyHeader; IxGroupheader {} }
    Component {
        id: filledHeader
        IxGroupheader {
            Rectangle { width: 100; height: 30; color: "red" }
            Rectangle { width: 100; height: 20; color: "blue" }
        }
    }
    Component { id: emptyDialog; IxDialog { width: 400 } }
    Component {
        id: filledDialog
        IxDialog {
            width: 400
            Rectangle { width: parent.width; height: 20; color: "red" }
            Rectangle { width: parent.width; height: 30; color: "blue" }
        }
    }
    Component { id: messageComponent; IxSystemMessage {} }
    Component { id: notificationComponent; IxSystemNotification {} }

    TestCase {
        name: "IxGroupheader"
        when: windowShown

        function make(component, props) {
            var h = createTemporaryObject(component, holder, props || {})
            verify(h)
            waitForRendering(h)
            var c = h.children
            return { header: h, icon: c[1], title: c[2], bar: c[3], status: c[4], content: c[6] }
        }

        function test_newHeaderIsClosedAndIgnoresClicks() {
            var p = make(emptyHeader)
            compare([p.header.width, p.header.height, p.header.isOpen, p.header.hasContent],
                    [400, 30, false, false])
            verify(!p.icon.visible)
            compare(p.title.text, "Title")
            compare(p.title.font.capitalization, Font.AllUppercase)
            compare(p.title.x + p.title.width / 2, 200)
            mouseClick(p.header, 200, 15)
            wait(350)
            compare([p.header.isOpen, p.header.height], [false, 30])
        }

        function test_stripClickOpensAndCloses() {
            var p = make(filledHeader)
            verify(p.header.hasContent, "declared children are content")
            verify(p.icon.visible)
            compare(String(p.icon.source), "qrc:/images/icon-groupheader-closed.png")
            // On the animation clock, the one the opening runs on.
            var started = Timing.clock(holder)
            mouseClick(p.header, 200, 15)
            verify(p.header.isOpen)
            compare(String(p.icon.source), "qrc:/images/icon-groupheader-open.png")
            compare(String(p.title.color), String(Style.color.foregroundBrightT))
            wait(120)
            // The wait may last much longer on a busy machine: part way through the 300 ms
            // opening by the animation's time, the strip is between its heights.
            if (started.ms > 0 && started.ms < 250)
                verify(p.header.height > 30 && p.header.height < 114,
                       "growing, at " + p.header.height + " after " + started.ms + " ms")
            verify(started.ms > 180 || p.content.opacity === 0,
                   "the content waits for the last 100 ms")
            tryCompare(p.header, "height", 114, 2000)
            tryCompare(p.content, "opacity", 1, 1000)
            verify(started.ms >= 270, "opened in " + started.ms + " ms")
            compare(p.content.y, 34)
            // The content takes no part in folding.
            mouseClick(p.header, 50, 50)
            wait(350)
            verify(p.header.isOpen)
            mouseClick(p.header, 200, 15)
            verify(!p.header.isOpen)
            verify(!p.content.visible, "the content goes at once")
            tryCompare(p.header, "height", 30, 2000)
        }

        function test_statusBarAndText() {
            var p = make(emptyHeader)
            verify(!p.bar.visible)
            verify(p.status.visible)
            p.header.hasIndicator = true
            verify(p.bar.visible)
            verify(!p.status.visible)
            compare([p.bar.x, p.bar.y, p.bar.width, p.bar.height], [380, 1, 20, 2])
            compare(String(p.bar.color), "#ffffff", "white until the mode changes")
            p.header.mode = 2
            compare(String(p.bar.color), String(Style.color.attentionBright))
            ignoreWarning(new RegExp("Group header: no status mode 9"))
            p.header.setColor(9)
            compare(String(p.bar.color), String(Style.color.attentionBright))
        }

        function test_indicatorAtCreationTakesTheModesColour() {
            var p = make(emptyHeader, { hasIndicator: true, mode: 3 })
            compare(String(p.bar.color), String(Style.color.remoteBright))
        }

        function test_statusGivenAtCreationSlidesIn() {
            var p = make(emptyHeader, { status: "live", mode: 1 })
            var lower = p.status.children[0].children[0].children[1]
            tryCompare(lower, "text", "live", 2000)
            compare(String(lower.color), String(Style.color.activeBright))
            p.header.updateStatus(2, "off")
            tryCompare(lower, "text", "off", 2000)
            compare(p.header.status, "live")
        }
    }

    TestCase {
        name: "IxDialog"
        when: windowShown

        function make(component, props) {
            var d = createTemporaryObject(component, holder, props || {})
            verify(d)
            waitForRendering(d)
            return d
        }

        function test_emptyDialog() {
            var d = make(emptyDialog)
            compare(d.height, 186)
            grabImage(d).save("ixdialog.png")
            var title = d.children[0].children[0]
            compare(title.text, "Dialog")
            compare(title.font.pixelSize, 40)
            compare(title.height, 46)
            var at = title.mapToItem(d, 0, 0)
            compare([at.x, at.y], [40, 44])
            compare(String(d.color), String(Style.color.activeMedium))
            var image = grabImage(d)
            compare(String(image.pixel(2, 100)), String(Style.color.activeMedium), "no frame")
            var close = d.children[1]
            compare([close.x + close.width, close.y], [400 - 14, 14])
        }

        function test_overlayIsAClearPanelInAWhiteFrame() {
            backdrop.color = "#202020"
            var d = make(emptyDialog, { isOverlay: true })
            var image = grabImage(d)
            compare(String(image.pixel(0, 100)), "#ffffff")
            compare(String(image.pixel(20, 100)), "#202020")
            backdrop.color = "#000000"
        }

        function test_declaredControlsStackBelowTheGap() {
            var d = make(filledDialog)
            compare(d.height, 186 + 50)
            var content = d.children[0].children[2]
            compare(content.children.length, 2)
            compare(content.children[0].mapToItem(d, 0, 0).y, 44 + 46 + 50)
            compare(content.children[1].mapToItem(d, 0, 0).y, 44 + 46 + 50 + 20)
            compare(content.children[0].width, 400 - 80)
        }
    }

    TestCase {
        name: "IxSystemMessage"
        when: windowShown

        function test_fadesInAfterCreation() {
            // On the animation clock, the one the fade-in runs on.
            var started = Timing.clock(holder)
            var m = createTemporaryObject(messageComponent, holder)
            verify(m)
            compare([m.width, m.height, m.opacity], [400, 50, 0])
            wait(120)
            // The wait may last much longer on a busy machine; what counts is the animation's time.
            verify(started.ms >= 190 || m.opacity === 0,
                   "the first 200 ms are idle: " + m.opacity + " after " + started.ms + " ms")
            tryCompare(m, "opacity", 1, 2000)
            verify(started.ms >= 350, "shown in " + started.ms + " ms")
            var icon = m.children[0], title = m.children[1], subtitle = m.children[2]
            compare([icon.x, icon.y, icon.width], [12, 3, 16])
            compare([title.x, title.y, title.text], [40, 0, "Title"])
            compare(title.font.capitalization, Font.AllUppercase)
            compare([subtitle.x, subtitle.y, subtitle.text], [40, title.height, "Subtitle"])
        }
    }

    TestCase {
        name: "IxSystemNotification"
        when: windowShown

        function make(props) {
            var n = createTemporaryObject(notificationComponent, holder, props || {})
            verify(n)
            return { n: n, close: n.children[0], content: n.children[1] }
        }

        function fullHeight(p) {
            return p.content.height
        }

        function test_newNotificationIsClosed() {
            var p = make()
            compare([p.n.height, p.n.isOpen, p.content.visible, p.close.visible], [0, false, false, false])
        }

        function test_nonModalHidesAfterItsTimeOut() {
            var p = make({ timeOut: 800 })
            // On the animation clock, the one the time-out runs on.
            var started = Timing.clock(holder)
            p.n.show("Hello", "images/icon-notification-warning.png", "world")
            compare([p.n.title, p.n.subtitle, p.n.isOpen], ["Hello", "world", true])
            verify(!p.close.visible)
            tryCompare(p.n, "height", fullHeight(p), 2000)
            compare(p.content.children[1].text, "Hello")
            tryCompare(p.n, "isOpen", false, 3000)
            var took = started.ms
            verify(took >= 750, "closed after " + took + " ms")
            tryCompare(p.n, "height", 0, 2000)
        }

        function test_modalClosesByItsButton() {
            var p = make({ isModal: true, timeOut: 300 })
            p.n.show("Modal", "images/icon-notification-warning.png", "sub")
            tryCompare(p.close, "opacity", 1, 2000)
            verify(p.close.visible)
            compare(p.close.x + p.close.width, p.n.width)
            wait(400)
            verify(p.n.isOpen, "a modal one does not hide by itself")
            mouseClick(p.close, 36, 12)
            verify(!p.n.isOpen)
        }

        function test_withoutAutoHideStaysOpen() {
            var p = make({ autoHides: false, timeOut: 300 })
            p.n.show("Stay", "images/icon-notification-warning.png", "sub")
            wait(700)
            verify(p.n.isOpen)
            verify(!p.close.visible)
            p.n.hide()
            verify(!p.n.isOpen)
        }

        // Each opening counts its own time-out: the first one, cancelled by `hide`, does not
        // close the second opening early.
        function test_reopeningCountsAFullNewTimeOut() {
            var p = make({ timeOut: 1000 })
            p.n.show("One", "images/icon-notification-warning.png", "sub")
            wait(500)
            p.n.hide()
            // On the animation clock, the one the time-outs run on.
            var reopened = Timing.clock(holder)
            p.n.show("Two", "images/icon-notification-warning.png", "sub")
            wait(700)
            // The wait may last much longer on a busy machine: until the second time-out is
            // due by the animation's time, it is open.
            verify(p.n.isOpen || reopened.ms >= 950,
                   "still open when the first time-out has passed: " + reopened.ms + " ms")
            tryCompare(p.n, "isOpen", false, 3000)
            verify(reopened.ms >= 950, "closed after " + reopened.ms + " ms")
        }

        // A reopening that does not hide by itself is not closed by the earlier opening's
        // time-out either.
        function test_hideDropsThePendingTimeOut() {
            var p = make({ timeOut: 400 })
            p.n.show("One", "images/icon-notification-warning.png", "sub")
            p.n.hide()
            p.n.autoHides = false
            p.n.show("Two", "images/icon-notification-warning.png", "sub")
            wait(900)
            verify(p.n.isOpen, "still open after the first opening's time-out")
        }

        function test_changeKeepsOrSetsTheTimeOut() {
            var p = make({ isModal: true, timeOut: 700 })
            p.n.show("A", "images/icon-notification-warning.png", "a")
            p.n.change("B", "images/icon-notification-warning.png", "b", false, false, 0)
            compare([p.n.timeOut, p.n.isModal, p.n.title], [700, true, "B"])
            wait(900)
            verify(p.n.isOpen)
            // On the animation clock, the one the time-out runs on.
            var changed = Timing.clock(holder)
            p.n.change("C", "images/icon-notification-warning.png", "c", false, true, 400)
            compare([p.n.timeOut, p.n.autoHides], [400, true])
            compare(p.content.opacity < 0.5, true, "the new content fades in")
            tryCompare(p.content, "opacity", 1, 1000)
            tryCompare(p.n, "isOpen", false, 2000)
            verify(changed.ms >= 350, "closed after " + changed.ms + " ms")
        }

        function test_changeOnAClosedOneOpensAtFullHeightAtOnce() {
            var p = make({ autoHides: false })
            p.n.change("Now", "images/icon-notification-warning.png", "sub", false, false, 0)
            verify(p.n.isOpen)
            compare(p.n.height, fullHeight(p))
            verify(p.n.height > 190)
            tryCompare(p.content, "opacity", 1, 1000)
        }
    }
}
