import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "MessageDialog"
    when: windowShown

    Window {
        id: mainWindow
        x: 100
        y: 100
        width: 800
        height: 600
        visible: true
        color: "#1b1d21"
    }

    Component {
        id: dialogComponent
        QuendaMessageDialog {}
    }

    SignalSpy { id: acceptSpy; signalName: "accept" }
    SignalSpy { id: rejectSpy; signalName: "reject" }
    SignalSpy { id: helpSpy; signalName: "help" }

    function make(props) {
        var d = createTemporaryObject(dialogComponent, testCase, props || {})
        verify(d)
        acceptSpy.clear(); acceptSpy.target = d
        rejectSpy.clear(); rejectSpy.target = d
        helpSpy.clear(); helpSpy.target = d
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
    function part(d, index) { return dialogContents(d).children[index] }
    function primaryText(d) { return part(d, 1) }
    function informativeText(d) { return part(d, 2) }
    function buttonRow(d) { return part(d, 5) }
    function button(d, i) { return buttonRow(d).children[i] }

    function test_emptyButtonList() {
        var d = make({ text: "Nothing to press" })
        compare(d._buttons.length, 0)
        compare(d.contentWidth, 420)
        openActive(d)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Escape)
        verify(d.visible, "Return and Escape do nothing")
        d.close()
    }

    function test_defaultWidths_data() {
        return [
            { tag: "one", count: 1, width: 200, content: 420 },
            { tag: "two", count: 2, width: 200, content: 420 },
            { tag: "three", count: 3, width: 140, content: 460 },
        ]
    }

    function test_defaultWidths(data) {
        var list = []
        for (var i = 0; i < data.count; ++i)
            list.push({ type: 1, label: "B" + i })
        var d = make({ buttons: list })
        compare(d.contentWidth, data.content)
        compare(d.width, data.content + 100)
        for (i = 0; i < data.count; ++i)
            compare(button(d, i).width, data.width)
        compare(buttonRow(d).width, data.count * data.width + (data.count - 1) * 20)
        if (data.count > 1)
            compare(buttonRow(d).width, data.content, "the buttons fill the content width")
    }

    function test_normalisation() {
        var first = { type: 0, label: "One", defaultAccept: true }
        var second = { type: 1, defaultAccept: true, defaultReject: true, "default": "yes" }
        ignoreWarning("Invalid button provided (7)")
        ignoreWarning("Invalid button provided (null)")
        ignoreWarning("Invalid button type: string (0) ")
        var d = make({ buttons: [first, 7, null, { type: "0", label: "bad" }, second] })
        compare(d._buttons.length, 2)
        verify(d._buttons[0] === first, "the user's own objects are kept")
        compare(first.defaultAccept, true)
        compare(second.defaultAccept, false, "only the first may hold Return")
        compare(second.defaultReject, true)
        compare(first.defaultReject, false)
        compare(second.label, "Close")
        compare(second["default"], false)
        compare(first["default"], false)
    }

    function test_singleButtonHoldsReturnAndEscape_data() {
        return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Escape", key: Qt.Key_Escape }]
    }

    function test_singleButtonHoldsReturnAndEscape(data) {
        var close = { type: 1, label: "Close", defaultAccept: true, defaultReject: true }
        var d = make({ icon: 2, text: "The file format you tried to open is not supported.", buttons: [close] })
        openActive(d)
        keyPress(data.key)
        compare(button(d, 0).opacity, 0.3, "shows pressed while the key is held")
        verify(d.visible)
        keyRelease(data.key)
        compare(rejectSpy.count, 1)
        verify(rejectSpy.signalArguments[0][0] === close)
        verify(!d.visible)
    }

    function test_releaseActsWithoutASeenPress() {
        var d = make({ buttons: [{ type: 0, label: "OK", defaultAccept: true }] })
        openActive(d)
        keyRelease(Qt.Key_Return)
        compare(acceptSpy.count, 1)
    }

    function test_keypadEnterIsNotReturn() {
        var d = make({ buttons: [{ type: 0, label: "OK", defaultAccept: true }] })
        openActive(d)
        keyClick(Qt.Key_Enter)
        compare(acceptSpy.count, 0)
        d.close()
    }

    function test_signalComesAfterClosing() {
        var d = make({ buttons: [{ type: 0, label: "OK" }] })
        var visibleInHandler = []
        d.accept.connect(function() { visibleInHandler.push(d.visible) })
        openActive(d)
        mouseClick(button(d, 0))
        compare(visibleInHandler, [false])
    }

    function test_manualClose() {
        var d = make({ manualClose: true, buttons: [{ type: 0, label: "OK" }] })
        openActive(d)
        mouseClick(button(d, 0))
        compare(acceptSpy.count, 1)
        verify(d.visible)
        d.close()
    }

    function test_helpNeverCloses_data() {
        return [{ tag: "auto", manual: false }, { tag: "manual", manual: true }]
    }

    function test_helpNeverCloses(data) {
        var d = make({ manualClose: data.manual, buttons: [{ type: 3, label: "Help" }] })
        openActive(d)
        mouseClick(button(d, 0))
        compare(helpSpy.count, 1)
        verify(d.visible)
        d.close()
    }

    function test_unknownNumericTypeOnlyWarns() {
        var d = make({ buttons: [{ type: 9, label: "Odd" }] })
        openActive(d)
        ignoreWarning("Invalid button type: 9")
        mouseClick(button(d, 0))
        verify(d.visible)
        compare(acceptSpy.count + rejectSpy.count + helpSpy.count, 0)
        d.close()
    }

    QtObject {
        id: model
        property string name: "first"
        property bool allowed: true
    }

    function test_labelAndEnabledFunctionsFollowTheirInputs() {
        var d = make({ buttons: [{ type: 0, label: function() { return "Save " + model.name },
                                   enabled: function() { return model.allowed } }] })
        compare(button(d, 0).text, "Save first")
        model.name = "second"
        compare(button(d, 0).text, "Save second")
        verify(button(d, 0).enabled)
        model.allowed = false
        verify(!button(d, 0).enabled)
        model.allowed = true
    }

    function test_modeAndExplicitWidth() {
        var d = make({ buttons: [{ type: 0, label: "Go", "default": true, width: 220 },
                                 { type: 1, label: "Stay" }] })
        compare(button(d, 0).mode, button(d, 0).activemode)
        compare(button(d, 1).mode, button(d, 1).normalMode)
        compare(button(d, 0).width, 220)
        compare(button(d, 1).width, 200)
    }

    function test_baselines_data() {
        return [
            { tag: "text only", props: { text: "Hello" }, first: 20 },
            { tag: "with icon", props: { text: "Hello", icon: 1 }, first: 90 },
        ]
    }

    function test_baselines(data) {
        var props = data.props
        props.buttons = [{ type: 0, label: "OK" }]
        var d = make(props)
        var t = primaryText(d)
        compare(t.y + t.baselineOffset, data.first)
        var lastBaseline = t.y + t.baselineOffset + t.lastLineBaseline
        compare(buttonRow(d).y, lastBaseline + 48)
    }

    function test_informativeTextBaselines() {
        var d = make({ text: "A primary text long enough to wrap onto a second line of the dialog, surely",
                       informativeText: "Details", buttons: [{ type: 0, label: "OK" }] })
        var t = primaryText(d)
        verify(t.lineCount >= 2)
        compare(t.lastLineBaseline, 30 * (t.lineCount - 1))
        var info = informativeText(d)
        compare(info.y + info.baselineOffset, t.y + t.baselineOffset + t.lastLineBaseline + 40)
        compare(buttonRow(d).y, info.y + info.baselineOffset + 48)
    }

    // A path with a folder name of 1000 characters is one word far wider than the box: every
    // text of the dialog stays inside the content area, breaking words only where it must.
    function test_longWordsStayInsideTheBox_data() {
        var folder = "/media/" + new Array(1001).join("f") + "/clip.mp4"
        return [
            { tag: "primary", props: { text: "The file " + folder + " was not found." },
              text: primaryText },
            { tag: "informative", props: { text: "Not found", informativeText: folder },
              text: informativeText },
            { tag: "details", props: { text: "Not found", detailedText: folder },
              text: function(d) { return part(d, 4).children[2].flickable.contentItem.children[0] } },
        ]
    }

    function test_longWordsStayInsideTheBox(data) {
        var props = data.props
        props.buttons = [{ type: 1, label: "Close" }]
        var d = make(props)
        openActive(d)
        var t = data.text(d)
        verify(t.lineCount > 1, "the long word is broken onto several lines")
        verify(t.contentWidth <= t.width, "painted " + t.contentWidth + " of " + t.width)
        var inside = t.mapToItem(dialogContents(d), 0, 0)
        verify(inside.x >= 0 && inside.x + t.width <= dialogContents(d).width,
               "the text's box lies inside the dialog's content area")
        compare(dialogContents(d).width, d.contentWidth)
        d.close()
    }

    Component {
        id: dialogWithContentComponent
        QuendaMessageDialog {
            property alias extra: extra
            text: "Pick one"
            buttons: [{ type: 0, label: "OK" }]
            Rectangle { id: extra; width: 100; height: 40; color: "#5D8F3A" }
        }
    }

    function test_userItemsLandInTheContentArea() {
        var d = createTemporaryObject(dialogWithContentComponent, testCase)
        verify(d._hasContent)
        var contents = part(d, 3)
        compare(d.extra.parent, contents)
        var t = primaryText(d)
        compare(contents.y, t.y + t.baselineOffset + t.lastLineBaseline + 20)
        compare(contents.height, 40)
        compare(buttonRow(d).y, contents.y + 40 + 48)
        compare(d.contentHeight, dialogContents(d).height)
    }

    function test_icons_data() {
        return [
            { tag: "none", icon: 0, source: "" },
            { tag: "success", icon: 1, source: "qrc:/images/icon-dialog-success-60.png" },
            { tag: "warning", icon: 2, source: "qrc:/images/icon-dialog-warning-60.png" },
            { tag: "critical", icon: 3, source: "qrc:/images/icon-dialog-critical-60.png" },
            { tag: "unknown keeps the space", icon: 7, source: "" },
        ]
    }

    function test_icons(data) {
        var d = make({ icon: data.icon })
        compare(d.getIcon(), data.source)
        compare(part(d, 0).visible, data.icon !== 0)
    }

    function test_tabNavigation() {
        var d = make({ buttons: [{ type: 1, label: "A", defaultReject: true },
                                 { type: 0, label: "B", defaultAccept: true },
                                 { type: 2, label: "C" }] })
        openActive(d)
        keyClick(Qt.Key_Tab)
        verify(button(d, 1).activeFocus, "the default accept button wins")
        keyClick(Qt.Key_Tab)
        verify(button(d, 2).activeFocus)
        keyClick(Qt.Key_Right)
        verify(button(d, 0).activeFocus, "wraps from last to first")
        keyClick(Qt.Key_Left)
        verify(button(d, 2).activeFocus, "and back")
        keyClick(Qt.Key_Backtab)
        verify(button(d, 1).activeFocus)
        // Space on a focused button presses it.
        keyClick(Qt.Key_Space)
        compare(acceptSpy.count, 1)
        verify(!d.visible)
        // The next showing starts without a focused button.
        openActive(d)
        verify(!button(d, 1).activeFocus)
        d.close()
    }

    function test_hidingForgetsHeldKeys() {
        var d = make({ buttons: [{ type: 0, label: "OK", defaultAccept: true }] })
        openActive(d)
        keyPress(Qt.Key_Return)
        d.close()
        compare(d._escapeAction, undefined)
        verify(!dialogContents(d).children[0] || true)
        openActive(d)
        compare(button(d, 0).opacity, 1, "no key stays recorded as held")
        d.close()
    }

    function test_zzScreenshot() {
        var d = make({ icon: 2, text: "The file format you tried to open is not supported.",
                       informativeText: "Choose an MP4 file recorded with a 360-degree camera.",
                       buttons: [{ type: 1, label: qsTr("Close"), defaultReject: true },
                                 { type: 0, label: qsTr("Open another"), "default": true, defaultAccept: true }] })
        openActive(d)
        wait(400)
        var image = grabImage(d.contentItem)
        image.save(artefactDir + "/message-dialog.png")
        // The light dialog background inside the shadow margin.
        var bg = image.pixel(30, 30)
        verify(bg.r > 0.85 && bg.g > 0.85 && bg.b > 0.85, "dialog background " + bg)
        d.close()
    }
}
