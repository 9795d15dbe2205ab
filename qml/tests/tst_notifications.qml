import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "Notifications"
    width: 400
    height: 300
    visible: true
    when: windowShown

    // The user-guide opener as the headset warning finds it by name.
    property var guideHelper: guideRecorder

    QtObject {
        id: guideRecorder
        property var sections: []
        function open(section) {
            var list = sections.slice()
            list.push(section)
            sections = list
        }
    }

    Window {
        id: mainWindow
        x: 100
        y: 100
        width: 800
        height: 600
        visible: true
    }

    Component {
        id: notificationComponent
        QuendaUpdateNotification {}
    }

    Component {
        id: warningComponent
        Item {
            width: 100
            height: 100
            property alias loader: warning
            QuendaHMDWarning { id: warning; active: false }
        }
    }

    function init() {
        urlLog.clear()
        guideRecorder.sections = []
        guideHelper = guideRecorder
    }

    function test_updateTexts_data() {
        return [
            { tag: "available", version: "1.4.0",
              text: "A new version of VekViewer is available",
              info: "VekViewer 1.4.0 is now available - you have 1.3.0_BETA.<br/>Would you like to get the update now?" },
            { tag: "version not set yet", version: "",
              text: "A new version of VekViewer is available",
              info: "VekViewer  is now available - you have 1.3.0_BETA.<br/>Would you like to get the update now?" },
            // A version from the manifest is text, never markup.
            { tag: "markup in the version", version: "<img src=\"http://x/y.png\">2.0 & <b>more</b>",
              text: "A new version of VekViewer is available",
              info: "VekViewer &lt;img src=&quot;http://x/y.png&quot;&gt;2.0 &amp; &lt;b&gt;more&lt;/b&gt; is now available - you have 1.3.0_BETA.<br/>Would you like to get the update now?" },
        ]
    }

    function test_updateTexts(data) {
        var n = createTemporaryObject(notificationComponent, testCase, {
            applicationName: "VekViewer", currentVersion: "1.3.0_BETA", availableVersion: data.version })
        verify(n)
        compare(n.visible, false)
        compare(n.text, data.text)
        compare(n.informativeText, data.info)
    }

    function test_markupInTheVersionShowsAsText() {
        var n = createTemporaryObject(notificationComponent, testCase, {
            applicationName: "VekViewer", currentVersion: "1.3.0_BETA",
            availableVersion: "<b>2.0</b>" })
        n.show()
        tryCompare(n, "visible", true, 1000)
        // The shown line keeps the tags as characters.
        var info = n.contentItem.children[n.contentItem.children.length - 1].children[0].children[2]
        verify(info.text.indexOf("&lt;b&gt;") >= 0)
        verify(info.contentWidth > 0)
        n.close()
    }

    function test_updateButtons() {
        var n = createTemporaryObject(notificationComponent, testCase, { applicationName: "VekViewer" })
        compare(n.contentWidth, 460)
        compare(n._buttons.length, 2)
        var later = n._buttons[0]
        var update = n._buttons[1]
        compare(later.label, "Remind me later")
        compare(later.type, n.rejectButton)
        compare(later.width, 220)
        compare(later.defaultReject, true)
        compare(later.defaultAccept, false)
        compare(update.label, "Show details and update")
        compare(update.type, n.acceptButton)
        compare(update.width, 220)
        compare(update["default"], true)
        compare(update.defaultAccept, true)
    }

    function test_updateAcceptOpensTheDownloadPage() {
        var n = createTemporaryObject(notificationComponent, testCase, { applicationName: "VekViewer" })
        n.show()
        tryCompare(n, "visible", true, 1000)
        n._buttonPressed(n._buttons[1])
        compare(n.visible, false)
        compare(urlLog.urls.length, 1)
        verify(urlLog.urls[0].indexOf("https://") === 0)
        verify(/\/morvane-vek-applications\/$/.test(urlLog.urls[0]), urlLog.urls[0])
    }

    function test_updateRemindLaterOnlyCloses() {
        var n = createTemporaryObject(notificationComponent, testCase, { applicationName: "VekViewer" })
        n.show()
        tryCompare(n, "visible", true, 1000)
        n._buttonPressed(n._buttons[0])
        compare(n.visible, false)
        compare(urlLog.urls.length, 0)
    }

    function makeWarning() {
        var holder = createTemporaryObject(warningComponent, testCase)
        verify(holder)
        return holder.loader
    }

    function test_warningShowsAFreshDialogEachTime() {
        var w = makeWarning()
        compare(w.item, null)
        w.active = true
        tryVerify(function() { return w.item !== null && w.item.visible }, 1000)
        var first = w.item
        compare(first.text, "Head-mount display view not available")
        compare(first.icon, first.warningIcon)
        compare(first._buttons[0].label, "Setup guide")
        compare(first._buttons[0].type, first.acceptButton)
        compare(first._buttons[0]["default"], true)
        compare(first._buttons[1].label, "Close")
        compare(first._buttons[1].type, first.rejectButton)
        compare(first._buttons[1].defaultReject, true)
        w.active = true
        compare(w.item, first, "activating again makes no second dialog")
        first._buttonPressed(first._buttons[1])
        compare(w.active, false)
        compare(w.item, null)
        compare(guideRecorder.sections.length, 0)
        w.active = true
        tryVerify(function() { return w.item !== null && w.item.visible }, 1000)
        w.active = false
    }

    function test_warningSetupGuideOpensTheHeadsetSection() {
        var w = makeWarning()
        w.active = true
        tryVerify(function() { return w.item !== null && w.item.visible }, 1000)
        w.item._buttonPressed(w.item._buttons[0])
        compare(guideRecorder.sections, ["oculus"])
        compare(w.active, false)
    }

    function test_warningWithoutGuideHelperStillCloses() {
        guideHelper = null
        var w = makeWarning()
        w.active = true
        tryVerify(function() { return w.item !== null && w.item.visible }, 1000)
        w.item._buttonPressed(w.item._buttons[0])
        compare(w.active, false)
        compare(guideRecorder.sections.length, 0)
    }
}
