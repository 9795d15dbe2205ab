import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "MessageDialogDetails"
    when: windowShown

    Window {
        id: mainWindow
        x: 100
        y: 50
        width: 800
        height: 600
        visible: true
    }

    Component {
        id: dialogComponent
        QuendaMessageDialog {
            text: "Something went wrong"
            buttons: [{ type: 1, label: "Close", defaultReject: true }]
        }
    }

    function make(props) {
        var d = createTemporaryObject(dialogComponent, testCase, props || {})
        verify(d)
        return d
    }

    function openActive(d) {
        d.open()
        d.requestActivate()
        tryCompare(d, "active", true, 2000)
        wait(20)
    }

    function dialogContents(d) {
        var area = d.contentItem.children[d.contentItem.children.length - 1]
        return area.children[0]
    }
    function container(d) { return dialogContents(d).children[4] }
    function clickArea(d) { return container(d).children[0] }
    function row(d) { return container(d).children[1] }
    function icon(d) { return row(d).children[0] }
    function label(d) { return row(d).children[1] }
    function textArea(d) { return container(d).children[2] }
    function buttonRow(d) { return dialogContents(d).children[5] }

    function shortText() { return "One line of detail." }
    function longText() {
        var lines = []
        for (var i = 0; i < 20; ++i)
            lines.push("Line " + i + " of the <b>detailed</b> text")
        return lines.join("<br>")
    }

    function test_noDetailsNoView() {
        var d = make()
        verify(!container(d).visible)
        var contents = dialogContents(d).children[3]
        compare(buttonRow(d).y, contents.y + 28, "row placed from the last baseline, not the view")
    }

    function test_closedLayout() {
        var d = make({ detailedText: shortText() })
        verify(container(d).visible)
        compare(container(d).height, 10)
        var contents = dialogContents(d).children[3]
        compare(container(d).y, contents.y + 30)
        compare(buttonRow(d).y, container(d).y + 10 + 48)
        compare(label(d).text, "Show details")
        compare(String(icon(d).source), "qrc:/images/icon-dialog-show.png")
        verify(!textArea(d).visible)
    }

    function test_openingSequence() {
        var d = make({ detailedText: shortText() })
        openActive(d)
        var closedHeight = d.height
        var min = d._contentMinHeight
        compare(d.contentMaximumHeight, min)
        mouseClick(clickArea(d))
        // The window is enlarged before the view grows.
        compare(d.contentMaximumHeight, min + 150)
        compare(d.height, closedHeight + 150)
        verify(d._transitionRunning)
        verify(textArea(d).visible)
        // The colour changes at once, the text and the icon only after the animation.
        compare(label(d).color, Style.color.dialogForegroundDark)
        compare(label(d).text, "Show details")
        // Animated: not at its full height at once. (A busy machine can pass over any middle
        // value between two animation ticks, so none is asked for.)
        verify(container(d).height < 160, "grows, not jumps: " + container(d).height)
        // A click meanwhile is ignored.
        mouseClick(clickArea(d))
        tryCompare(d, "_transitionRunning", false, 1000)
        compare(container(d).state, "open")
        compare(label(d).text, "Hide details")
        compare(String(icon(d).source), "qrc:/images/icon-dialog-hide-on.png")
        compare(container(d).height, 160)
        compare(textArea(d).height, 120)
        compare(d.height, closedHeight + 150)
        d.close()
    }

    function test_closingSequence() {
        var d = make({ detailedText: longText() })
        openActive(d)
        var closedHeight = d.height
        var min = d._contentMinHeight
        mouseClick(clickArea(d))
        tryCompare(d, "_transitionRunning", false, 1000)
        textArea(d).flickable.contentY = 80
        mouseClick(clickArea(d))
        compare(label(d).color, Style.color.dialogForegroundMedium)
        tryCompare(container(d), "height", 10, 1000)
        // The view has shrunk; the window keeps its size through the 200 ms pause.
        tryCompare(label(d), "text", "Show details", 200)
        verify(!textArea(d).visible)
        compare(d.height, closedHeight + 150)
        tryCompare(d, "height", closedHeight, 400)
        compare(d.contentMaximumHeight, min)
        compare(textArea(d).flickable.contentY, 0, "the next opening starts at the top")
        d.close()
    }

    function test_scrollbarOnlyForLongText_data() {
        return [{ tag: "short", text: shortText(), bar: false }, { tag: "long", text: longText(), bar: true }]
    }

    function test_scrollbarOnlyForLongText(data) {
        var d = make({ detailedText: data.text })
        openActive(d)
        mouseClick(clickArea(d))
        tryCompare(d, "_transitionRunning", false, 1000)
        compare(textArea(d).scrollbar.visible, data.bar)
        compare(textArea(d).flickable.interactive, data.bar)
        d.close()
    }

    function test_hidingClosesTheView() {
        var d = make({ detailedText: shortText() })
        openActive(d)
        var min = d._contentMinHeight
        mouseClick(clickArea(d))
        tryCompare(d, "_transitionRunning", false, 1000)
        d.close()
        compare(container(d).state, "")
        // The maximum returns after the 300 ms animation and the 200 ms pause.
        wait(300)
        compare(d.contentMaximumHeight, min + 150)
        tryCompare(d, "contentMaximumHeight", min, 500)
    }

    function test_zzScreenshotOpen() {
        var d = make({ icon: 3, text: "The update could not be installed.", detailedText: longText() })
        openActive(d)
        mouseClick(clickArea(d))
        tryCompare(d, "_transitionRunning", false, 1000)
        wait(100)
        grabImage(d.contentItem).save(artefactDir + "/message-dialog-details.png")
        d.close()
    }

    function test_iconStaysPutWhenTheLabelChanges() {
        var d = make({ detailedText: shortText() })
        openActive(d)
        var x = icon(d).x
        verify(icon(d).x + 10 < label(d).x, "the icon stands left of the label")
        mouseClick(clickArea(d))
        tryCompare(d, "_transitionRunning", false, 1000)
        compare(icon(d).x, x)
        d.close()
    }
}
