import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import TextFileLoader 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "AboutWindow"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Window {
        id: mainWindow
        x: 100
        y: 100
        width: 800
        height: 600
        visible: true
    }

    Component {
        id: aboutComponent
        QuendaAboutWindow {
            title: "Morvane VekViewer"
            version: "Release 1.3.0_BETA"
            contentHeight: 360
        }
    }

    // The legal notice the viewer shows, read as the main window reads it.
    TextFileLoader {
        id: legalNotice
        fileName: ":/legal_notice.txt"
    }

    // Lays out one line of text as the notice's box does.
    Component {
        id: measureComponent
        QuendaDialogText {
            type: bt1
            wrapMode: Text.WordWrap
        }
    }

    function longText() {
        var lines = []
        for (var i = 0; i < 200; ++i)
            lines.push("Line " + i + " of the notices of the libraries in use.")
        return lines.join("\n")
    }

    function make(text) {
        var w = createTemporaryObject(aboutComponent, testCase, { externalText: text })
        verify(w)
        return w
    }

    function content(w) { return w.contentItem.children[w.contentItem.children.length - 1] }
    function part(w, i) { return content(w).children[i] }
    function flickable(w) { return part(w, 4).flickable }

    function showActive(w) {
        w.show()
        w.requestActivate()
        tryCompare(w, "active", true, 2000)
        wait(20)
    }

    function test_defaults() {
        var w = createTemporaryObject(Qt.createComponent("qrc:/QuendaAboutWindow.qml"), testCase)
        verify(w)
        compare(w.title, "Morvane\nQuenda\nApplication")
        compare(part(w, 0).text, w.title)
        compare(w.version, "Release 0.x")
        compare(w.contentWidth, 460)
        compare(w.contentHeight, 480)
        compare(w.visible, false)
        compare(w.modality, Qt.ApplicationModal)
        compare(w.showCloseButton, true)
    }

    function test_layoutByBaselines() {
        var w = make(longText())
        showActive(w)
        var title = part(w, 0), version = part(w, 1), notice = part(w, 2), heading = part(w, 3)
        compare(title.text, "Morvane VekViewer")
        compare(title.y + title.baselineOffset, 30)
        compare(version.y + version.baselineOffset, 60)
        compare(notice.y + notice.baselineOffset, 80)
        compare(heading.y + heading.baselineOffset, 120)
        compare(heading.text, "Legal notice (scroll to read):")
        verify(heading.visible)
        var area = part(w, 4)
        compare(area.y, 150)
        var logo = part(w, 7)
        compare(logo.y + logo.height, 360)
        compare(area.y + area.height, logo.y - 30)
        w.hide()
    }

    function titleBarText(w) {
        var bar = w.contentItem.children[0]
        for (var i = 0; i < bar.children.length; ++i) {
            if (bar.children[i].text !== undefined)
                return bar.children[i]
        }
        return null
    }

    function test_titleIsTheWindowsOwn() {
        // The window's own title (what a window manager shows), the heading and the title bar
        // are one text; with the title bar the window is 30 px taller.
        var w = make("")
        showActive(w)
        compare(w.title, "Morvane VekViewer")
        compare(part(w, 0).text, "Morvane VekViewer")
        var bar = titleBarText(w)
        verify(bar)
        verify(bar.visible)
        compare(bar.text, "Morvane VekViewer")
        compare(w.width, 560)
        compare(w.height, 470)
        compare(content(w).x, 51)
        compare(content(w).y, 70)
        w.hide()
    }

    function test_legalNoticeIsWrappedOnce() {
        tryVerify(function() { return legalNotice.fileContent !== "" }, 3000)
        var text = legalNotice.fileContent
        var lines = text.split("\n")
        // Its heading names the release the About window shows.
        verify(lines[0].indexOf(" " + Qt.application.version) > 0, lines[0])
        var w = make(text)
        showActive(w)
        var box = part(w, 4).flickable.contentItem.children[0].children[0]
        compare(box.text, text)
        // Text broken into lines of its own, laid out in a box that wraps again, leaves a word
        // or two on a line between two long ones: a line the box has to wrap must end its
        // paragraph.
        var measure = createTemporaryObject(measureComponent, testCase, { width: box.width })
        compare(measure.font.pixelSize, box.font.pixelSize)
        for (var i = 0; i + 1 < lines.length; ++i) {
            if (lines[i] === "" || lines[i + 1] === "")
                continue
            measure.text = lines[i]
            verify(measure.lineCount === 1,
                   "line " + (i + 1) + " wraps in the box and its paragraph goes on: " + lines[i])
        }
        w.hide()
    }

    // The About box shows plain text: an underline drawn in characters showed as a row of
    // "=" under the heading.
    function test_legalNoticeHeadingsAreNotUnderlinedWithCharacters() {
        tryVerify(function() { return legalNotice.fileContent !== "" }, 3000)
        var lines = legalNotice.fileContent.split("\n")
        for (var i = 0; i < lines.length; ++i)
            verify(!/^\s*([=\-~*#_])\1{2,}\s*$/.test(lines[i]), "line " + (i + 1) + ": " + lines[i])
    }

    function test_emptyNoticeHidesItsHeading() {
        var w = make("")
        showActive(w)
        verify(!part(w, 3).visible)
        compare(part(w, 4).y, 80 + 30)
        verify(!flickable(w).interactive)
        w.hide()
    }

    function test_shortNoticeIsNeitherInteractiveNorClipped() {
        var w = make("A short notice.")
        showActive(w)
        verify(!flickable(w).interactive)
        verify(!flickable(w).clip)
        w.hide()
    }

    function test_scrollShadowsAndKeys() {
        var w = make(longText())
        showActive(w)
        var f = flickable(w)
        var top = part(w, 5), bottom = part(w, 6)
        verify(f.interactive)
        verify(f.clip)
        compare(top.opacity, 0)
        verify(!top.visible)
        compare(bottom.opacity, 1)
        tryCompare(bottom, "color", Style.color.dialogForegroundBright, 1000)
        keyClick(Qt.Key_Up)
        compare(f.contentY, 0, "Up at the top does nothing")
        keyClick(Qt.Key_Down)
        tryVerify(function() { return f.contentY > 0 }, 1000)
        tryCompare(top, "opacity", 1, 1000)
        f.cancelFlick()
        f.contentY = f.contentHeight - f.height
        tryCompare(bottom, "opacity", 0.3, 1000)
        tryCompare(bottom, "color", Style.color.dialogForegroundMedium, 1000)
        var end = f.contentY
        keyClick(Qt.Key_Down)
        wait(100)
        compare(f.contentY, end, "Down at the end does nothing")
        keyClick(Qt.Key_Escape)
        tryCompare(w, "visible", false, 1000)
    }

    function test_versionIsSelectableNotEditable() {
        var w = make("")
        showActive(w)
        var version = part(w, 1)
        verify(version.readOnly)
        verify(version.selectByMouse)
        compare(version.mouseSelectionMode, TextEdit.SelectWords)
        w.hide()
    }
}
