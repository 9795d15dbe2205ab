import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import UpdateChecker 1.0

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    property var guideHelper: null
    property var mainComponent: Qt.createComponent("qrc:/qml/main_win.qml")

    function makeWindow() {
        compare(mainComponent.status, Component.Ready, mainComponent.errorString())
        var w = mainComponent.createObject(testCase)
        verify(w)
        waitForRendering(w.contentItem)
        return w
    }

    function dispose(w) {
        if (w.visible)
            w.close()
        w.destroy()
        wait(0)
    }

    function playerOf(w) { return findChild(w.contentItem, "player") }
    function menu(w, i) { return w.menuBar.menus[i] }
    function viewItems(w) { return menu(w, 2).items }

    function init() {
        testDriver.clearSettings()
    }

    function test_firstStart() {
        var w = makeWindow()
        compare(w.x, 0)
        compare(w.y, 0)
        compare(w.width, 800)
        compare(w.height, 480)
        compare(w.minimumWidth, 600)
        compare(w.minimumHeight, 320)
        compare(w.title, "VekViewer")
        compare(w.color, "#000000")
        var s = w.shortcuts
        compare([s.loop, s.mute, s.infoOverlay, s.hmdcenter, s.hmdmode, s.midiMtc],
                ["L", "M", "I", "C", "H", "T"])
        var items = viewItems(w)
        compare(String(items[0].shortcut), "L")
        compare(String(items[1].shortcut), "M")
        compare(String(items[3].shortcut), "I")
        compare(String(items[4].shortcut), "C")
        compare(String(items[6].shortcut), "H")
        compare([w.showOverlay, w.loopVideo, w.enableMidiMTC, w.muteAudio, w.mirrorHMD, w.useStarVR],
                [false, false, false, false, true, false])
        compare(w.overlayDisparity, 30)
        dispose(w)
    }

    function test_geometryRestoredInASecondRun() {
        var w = makeWindow()
        w.x = 40
        w.y = 30
        w.width = 700
        w.height = 420
        tryCompare(w, "width", 700, 1000)
        // Exit in the File menu closes the window, which stores its geometry.
        menu(w, 1).items[2].trigger()
        tryCompare(w, "visible", false, 1000)
        w.destroy()
        wait(50)

        var again = makeWindow()
        compare(again.x, 40)
        compare(again.y, 30)
        compare(again.width, 700)
        compare(again.height, 420)
        dispose(again)
    }

    function test_updateCheckRunsOnceAfter3s() {
        var w = makeWindow()
        var checker = UpdateCheckerLog.last
        verify(checker)
        compare(checker.applicationName, "Vek_Viewer")
        compare(checker.checkTimes.length, 0)
        tryVerify(function() { return checker.checkTimes.length === 1 }, 5000)
        var after = checker.checkTimes[0] - checker.createdAt
        verify(after >= 2950 && after < 4500, "checked after " + after + " ms")
        wait(1500)
        compare(checker.checkTimes.length, 1, "once per run")
        dispose(w)
    }

    function notificationOf(w) {
        for (var i = 0; i < w.data.length; ++i) {
            if (w.data[i] && w.data[i].objectName === "updateAvailableNotification")
                return w.data[i]
        }
        return null
    }

    function test_availableUpdateShowsTheNotification() {
        var w = makeWindow()
        var checker = UpdateCheckerLog.last
        var n = notificationOf(w)
        verify(n)
        compare(n.applicationName, "VekViewer")
        compare(n.currentVersion, "1.3.0_BETA")
        compare(n.visible, false)

        // A manifest with the same version: nothing shown.
        checker.updateItem = { versionString: "1.3.0_BETA" }
        checker.updateAvailableChanged()
        compare(n.visible, false)

        checker.updateItem = { versionString: "1.4.0" }
        checker.updateAvailable = true
        tryCompare(n, "visible", true, 1000)
        compare(n.availableVersion, "1.4.0")
        compare(n.informativeText.indexOf("VekViewer 1.4.0 is now available - you have 1.3.0_BETA."), 0)

        // Reported again after it was dismissed: shown again.
        n.close()
        checker.updateAvailableChanged()
        tryCompare(n, "visible", true, 1000)
        n.close()
        dispose(w)
    }

    function test_manifestWithoutVersionShowsAnEmptyVersion() {
        var w = makeWindow()
        var checker = UpdateCheckerLog.last
        var n = notificationOf(w)
        checker.updateItem = {}
        checker.updateAvailable = true
        tryCompare(n, "visible", true, 1000)
        compare(n.availableVersion, "")
        n.close()
        dispose(w)
    }

    function test_openDocumentLoadsAgainForTheSameFile() {
        var w = makeWindow()
        var item = playerOf(w).playItem
        var path = clipDir + "/first.mp4"
        w.openDocument(path)
        compare(item.source, path)
        w.openDocument(path)
        w.openDocument(clipDir + "/second.mp4")
        compare(item.loads, [path, path, clipDir + "/second.mp4"])
        dispose(w)
    }

    function test_fileDialogOpensAndReopensAFile() {
        var w = makeWindow()
        var item = playerOf(w).playItem
        var dialog = w.fileDialog
        compare(dialog.title, "Please choose a file")
        compare(dialog.nameFilters, ["Quenda files (*.mp4)"])
        // First in the user's documents folder (HOME is a folder of the test's own).
        compare(dialog.sessionSelectedFolder, "file://" + homeDir + "/Documents")

        // Cancelling changes nothing.
        menu(w, 1).items[0].trigger()
        tryVerify(function() { return testDriver.fileDialogFolder() !== "" }, 3000)
        compare(testDriver.fileDialogFolder(), homeDir + "/Documents")
        verify(testDriver.rejectFileDialog())
        tryCompare(dialog, "visible", false, 1000)
        compare(item.source, "")

        var path = clipDir + "/first.mp4"
        menu(w, 1).items[0].trigger()
        tryVerify(function() { return testDriver.fileDialogFolder() !== "" }, 3000)
        verify(testDriver.acceptFileDialog(path))
        compare(item.source, "file://" + path)
        compare(dialog.sessionSelectedFolder, "file://" + clipDir)

        // The same file again loads it again; the dialog opens where the last choice was made.
        w.fileDialog.open()
        tryVerify(function() { return testDriver.fileDialogFolder() !== "" }, 3000)
        compare(testDriver.fileDialogFolder(), clipDir)
        verify(testDriver.acceptFileDialog(path))
        compare(item.loads, ["file://" + path, "file://" + path])
        dispose(w)
    }

    function test_viewMenuFollowsTheState() {
        var w = makeWindow()
        var player = playerOf(w)
        var items = viewItems(w)
        var actionItems = [0, 1, 3, 4, 6]
        for (var i = 0; i < actionItems.length; ++i)
            compare(items[actionItems[i]].enabled, false, "disabled without a file: " + actionItems[i])
        w.openDocument(clipDir + "/first.mp4")
        for (i = 0; i < 4; ++i)
            compare(items[actionItems[i]].enabled, true)
        compare(items[6].enabled, false, "no headset")
        player.playItem.deviceFound = true
        compare(items[6].enabled, true)

        compare(items[3].text, "Show Info Overlay")
        items[3].trigger()
        compare(w.showOverlay, true)
        compare(items[3].text, "Hide Info Overlay")

        compare(items[6].text, "View in HMD")
        items[6].trigger()
        compare(player.viewInHMD, true)
        compare(items[6].text, "View in Application")

        items[0].trigger()
        compare(w.loopVideo, true)
        w.loopVideo = false
        compare(items[0].checked, false, "follows changes made elsewhere")
        items[1].trigger()
        compare(w.muteAudio, true)
        compare(player.playItem.mute, true)

        player.playItem.yaw = 20
        items[4].trigger()
        compare(player.playItem.yaw, 0)
        dispose(w)
    }

    function test_aboutWindowShowsTheReleaseAndNotice() {
        var w = makeWindow()
        var about = null
        for (var i = 0; i < w.data.length; ++i) {
            if (w.data[i] && w.data[i].objectName === "aboutWindow")
                about = w.data[i]
        }
        verify(about)
        compare(about.title, "Morvane VekViewer")
        compare(about.version, "Release 1.3.0_BETA")
        compare(about.contentHeight, 360)
        tryVerify(function() { return about.externalText.length > 0 }, 2000)
        menu(w, 0).items[0].trigger()
        tryCompare(about, "visible", true, 1000)
        about.hide()
        dispose(w)
    }

    function test_bringAllToFrontRestoresAMinimizedWindow() {
        var w = makeWindow()
        w.showMinimized()
        tryCompare(w, "visibility", Window.Minimized, 2000)
        menu(w, 3).items[2].trigger()
        tryVerify(function() { return w.visibility !== Window.Minimized }, 2000)
        dispose(w)
    }

    // The main window shown, given the keyboard as a user's click on it gives it, with a clip
    // loaded and playing at 2 s of 10.
    function playingWindow() {
        var w = makeWindow()
        var player = playerOf(w)
        w.openDocument(clipDir + "/first.mp4")
        var item = player.playItem
        item.duration = 10000
        item.loaded = true
        tryCompare(player.playbackControl, "enabled", true, 5000)
        activate(w)
        return w
    }

    // The window takes the keyboard: active, with an item of it holding the focus (that comes
    // a little after the window turns active). The waits here are bounds for a loaded machine;
    // each ends as soon as what it waits for is there.
    function activate(w) {
        w.requestActivate()
        tryVerify(function() { return w.active && w.activeFocusItem !== null }, 5000)
    }

    function windowByName(w, name) {
        for (var i = 0; i < w.data.length; ++i) {
            if (w.data[i] && w.data[i].objectName === name)
                return w.data[i]
        }
        return null
    }

    // Space pauses the playing clip, Up and Down seek a second on and back, Left and Right step
    // a picture: each reaches the player once, through the window's keyboard.
    function checkPlaybackKeys(w) {
        var item = playerOf(w).playItem
        item.elapsed = 2000
        item.isPlaying = true
        item.isPaused = false
        item.calls = []
        var keys = [Qt.Key_Space, Qt.Key_Up, Qt.Key_Down, Qt.Key_Left, Qt.Key_Right]
        for (var i = 0; i < keys.length; ++i)
            keyClick(keys[i])
        var got = item.calls.map(function(c) {
            return c.arg === undefined ? c.name : c.name + " " + c.arg
        })
        compare(got, ["pause", "seekTo 3000", "seekTo 2000", "stepFrames -1", "stepFrames 1"],
                "focus on " + w.activeFocusItem)
    }

    function test_playbackKeysWhateverWasPressedBefore_data() {
        return [
            { tag: "nothing", before: function(w) {} },
            { tag: "Escape", before: function(w) { keyClick(Qt.Key_Escape) } },
            { tag: "Escape twice", before: function(w) {
                keyClick(Qt.Key_Escape); keyClick(Qt.Key_Escape) } },
            // The menu bar's keyboard mode, entered and left.
            { tag: "Alt", before: function(w) { keyClick(Qt.Key_Alt) } },
            { tag: "Alt twice", before: function(w) {
                keyClick(Qt.Key_Alt); keyClick(Qt.Key_Alt) } },
            { tag: "Tab", before: function(w) { keyClick(Qt.Key_Tab) } },
            { tag: "Shift+Tab", before: function(w) { keyClick(Qt.Key_Backtab, Qt.ShiftModifier) } },
            { tag: "a click on the picture", before: function(w) {
                mouseClick(playerOf(w), 400, 150) } },
            { tag: "a click on the play button", before: function(w) {
                var bar = playerOf(w).playbackControl
                mouseClick(bar, 99, bar.height / 2) } },
            { tag: "Escape, then a click on the picture", before: function(w) {
                keyClick(Qt.Key_Escape); mouseClick(playerOf(w), 400, 150) } },
            { tag: "the File menu opened by its key and closed by Escape", before: function(w) {
                keyClick(Qt.Key_F, Qt.AltModifier)
                tryCompare(menu(w, 1), "__popupVisible", true, 5000)
                // The open menu has the keys meanwhile.
                var item = playerOf(w).playItem
                item.calls = []
                keyClick(Qt.Key_Down)
                keyClick(Qt.Key_Up)
                compare(item.calls, [])
                // Pressed and released apart: the press closes the menu's window, and the test's
                // release would go to the window it pressed in, which no longer exists.
                keyPress(Qt.Key_Escape)
                tryCompare(menu(w, 1), "__popupVisible", false, 5000)
                keyRelease(Qt.Key_Escape) } },
            { tag: "another file opened in the file dialog", before: function(w) {
                menu(w, 1).items[0].trigger()
                tryVerify(function() { return testDriver.fileDialogFolder() !== "" }, 5000)
                verify(testDriver.acceptFileDialog(clipDir + "/second.mp4"))
                activate(w) } },
            { tag: "the message box closed by Escape", before: function(w) {
                var item = playerOf(w).playItem
                item.statusMessage("Error in loading: file:///broken.mp4")
                var box = null
                var player = playerOf(w)
                for (var i = 0; i < player.data.length; ++i) {
                    if (player.data[i] && player.data[i].informativeText !== undefined)
                        box = player.data[i]
                }
                tryCompare(box, "visible", true, 5000)
                activate(box)
                keyClick(Qt.Key_Escape)
                tryCompare(box, "visible", false, 5000)
                activate(w) } },
            { tag: "the About window closed by Escape", before: function(w) {
                var about = windowByName(w, "aboutWindow")
                menu(w, 0).items[0].trigger()
                tryCompare(about, "visible", true, 5000)
                activate(about)
                keyClick(Qt.Key_Escape)
                tryCompare(about, "visible", false, 5000)
                activate(w) } },
        ]
    }

    function test_playbackKeysWhateverWasPressedBefore(data) {
        var w = playingWindow()
        data.before(w)
        checkPlaybackKeys(w)
        // And again after one more Escape, the key users press by habit.
        keyClick(Qt.Key_Escape)
        checkPlaybackKeys(w)
        dispose(w)
    }

    QtObject {
        id: browserlessGuide
        signal browserUnavailable(string url)
    }

    // Without a browser the Help items once did nothing visible: the window now says so.
    function test_missingBrowserIsShownInTheWindow() {
        guideHelper = browserlessGuide
        var w = makeWindow()
        var dialog = null
        for (var i = 0; i < w.data.length; ++i) {
            if (w.data[i] && w.data[i].objectName === "browserMissingDialog")
                dialog = w.data[i]
        }
        verify(dialog)
        verify(!dialog.visible)
        browserlessGuide.browserUnavailable("https://support.morvane.com/")
        tryCompare(dialog, "visible", true, 2000)
        compare(dialog.text, "No web browser was found to open https://support.morvane.com/.")
        compare(dialog.icon, dialog.warningIcon)
        dialog.close()
        guideHelper = null
        dispose(w)
    }
}
