import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import UpdateChecker 1.0

TestCase {
    id: testCase
    name: "MainWindowOsx"
    when: windowShown

    property var guideHelper: null
    property var mainComponent: Qt.createComponent("qrc:/qml/main_osx.qml")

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
    function dropAreaOf(w) { return findChild(w.contentItem, "fileOpenDropArea") }
    function menu(w, i) { return w.menuBar.menus[i] }
    function viewItems(w) { return menu(w, 2).items }

    function dataNamed(w, name) {
        for (var i = 0; i < w.data.length; ++i) {
            if (w.data[i] && w.data[i].objectName === name)
                return w.data[i]
        }
        return null
    }

    // A drag of `urls` that records whether the drop was accepted.
    function fakeDrop(urls) {
        return { hasUrls: urls.length > 0, urls: urls, accepted: 0,
                 acceptProposedAction: function() { ++this.accepted } }
    }

    function init() {
        testDriver.clearSettings()
    }

    function test_firstStartAndMenus() {
        var w = makeWindow()
        compare([w.x, w.y, w.width, w.height, w.minimumWidth, w.minimumHeight], [0, 0, 800, 480, 600, 320])
        compare(w.title, "VekViewer")
        compare([w.showOverlay, w.loopVideo, w.enableMidiMTC, w.muteAudio, w.mirrorHMD],
                [false, false, true, false, false])
        var s = w.shortcuts
        compare([s.loop, s.mute, s.hmdmode, s.hmdcenter, s.infoOverlay, s.midiMtc, s.fullscreen],
                ["L", "M", "H", "C", "I", "T", "Ctrl+Meta+F"])
        compare(w.menuBar.menus.length, 5)
        compare(menu(w, 0).items[0].text, "About")
        compare(menu(w, 1).items.length, 1, "File holds only Open...")
        compare(menu(w, 1).items[0].text, "Open...")
        compare(menu(w, 2).title, "\u200CView")
        var texts = []
        for (var i = 0; i < viewItems(w).length; ++i)
            texts.push(viewItems(w)[i].text === undefined ? "-" : viewItems(w)[i].text)
        compare(texts, ["Loop", "Mute", "-", "Show Info Overlay", "Disable MTC Sync", "Center View", "-",
                        "View in HMD", "Enter Full Screen"])
        compare(String(viewItems(w)[4].shortcut), "T")
        compare(String(viewItems(w)[8].shortcut), "Meta+Ctrl+F", "Ctrl+Meta+F as the menu writes it")
        compare(menu(w, 3).title, "Window")
        compare(menu(w, 3).mainWindow, w)
        var about = dataNamed(w, "aboutWindow")
        compare(about.title, "Morvane VekViewer")
        compare(about.version, "Release 1.3.0_BETA")
        dispose(w)
    }

    function test_viewEntriesNeedAFile() {
        var w = makeWindow()
        var items = viewItems(w)
        var needFile = [0, 1, 3, 4, 5, 7]
        for (var i = 0; i < needFile.length; ++i)
            compare(items[needFile[i]].enabled, false, "disabled without a file: " + needFile[i])
        compare(items[8].enabled, true, "full screen is always offered")
        w.openDocument(clipDir + "/first.mp4")
        for (i = 0; i < 5; ++i)
            compare(items[needFile[i]].enabled, true)
        compare(items[7].enabled, false, "no headset")
        items[4].trigger()
        compare(w.enableMidiMTC, false)
        compare(items[4].text, "Enable MTC Sync")
        dispose(w)
    }

    function test_fullScreenEntryTogglesBackToNormal() {
        var w = makeWindow()
        var entry = viewItems(w)[8]
        entry.trigger()
        tryCompare(w, "visibility", Window.FullScreen, 3000)
        compare(entry.text, "Exit Full Screen")
        entry.trigger()
        tryCompare(w, "visibility", Window.Windowed, 3000)
        compare(entry.text, "Enter Full Screen")
        dispose(w)
    }

    function test_drops_data() {
        var dir = "file:///tmp/drops/"
        return [
            { tag: "capitals kept", urls: [dir + "CLIP.MP4"], opened: dir + "CLIP.MP4" },
            { tag: "the first supported of three", urls: [dir + "a.txt", dir + "b.vekprw", dir + "c.mp4"],
              opened: dir + "b.vekprw" },
            { tag: "partial download", urls: [dir + "movie.mp4.part"], opened: "" },
            { tag: "text", urls: [dir + "notes.txt"], opened: "" },
            { tag: "dotted folder, bare name", urls: ["file:///Users/a.b/movie"], opened: "" },
            { tag: "a dot only in front", urls: [".mp4"], opened: "" },
            { tag: "no urls", urls: [], opened: "" },
        ]
    }

    function test_drops(data) {
        var w = makeWindow()
        var area = dropAreaOf(w)
        verify(area)
        // Files of other kinds are refused as they enter the window, not only when dropped.
        compare(testDriver.dragFilesIn(w, w.width / 2, w.height / 2, data.urls),
                data.opened !== "", "taken on entry")
        var drop = fakeDrop(data.urls)
        area.openDrop(drop)
        compare(playerOf(w).source, data.opened)
        compare(drop.accepted, data.opened !== "" ? 1 : 0)
        dispose(w)
    }

    function test_sameDropTwiceLoadsTwice() {
        var w = makeWindow()
        var item = playerOf(w).playItem
        var url = "file://" + clipDir + "/first.mp4"
        dropAreaOf(w).openDrop(fakeDrop([url]))
        dropAreaOf(w).openDrop(fakeDrop([url]))
        compare(item.loads, [url, url])
        dispose(w)
    }

    function test_sameFileChosenTwiceLoadsTwice() {
        var w = makeWindow()
        var item = playerOf(w).playItem
        var path = clipDir + "/first.mp4"
        for (var i = 0; i < 2; ++i) {
            menu(w, 1).items[0].trigger()
            tryVerify(function() { return testDriver.fileDialogFolder() !== "" }, 3000)
            verify(testDriver.acceptFileDialog(path))
        }
        compare(item.loads, ["file://" + path, "file://" + path])
        dispose(w)
    }

    function test_geometryRestoredInASecondRun() {
        var w = makeWindow()
        w.x = 100
        w.y = 50
        w.width = 1024
        w.height = 600
        tryCompare(w, "width", 1024, 1000)
        w.close()
        tryCompare(w, "visible", false, 1000)
        w.destroy()
        wait(50)
        var again = makeWindow()
        compare([again.x, again.y, again.width, again.height], [100, 50, 1024, 600])
        dispose(again)
    }

    function test_updateCheckOnceAndNotification() {
        var w = makeWindow()
        var checker = UpdateCheckerLog.last
        var n = dataNamed(w, "updateAvailableNotification")
        verify(n)
        compare(checker.applicationName, "Vek_Viewer")
        compare(n.applicationName, "VekViewer")
        tryVerify(function() { return checker.checkTimes.length === 1 }, 5000)
        var after = checker.checkTimes[0] - checker.createdAt
        verify(after >= 2950 && after < 4500, "checked after " + after + " ms")
        // A report without an update shows nothing.
        checker.updateAvailableChanged()
        wait(100)
        compare(n.visible, false)
        checker.updateItem = { versionString: "1.4.0" }
        checker.updateAvailable = true
        tryCompare(n, "visible", true, 1000)
        compare(n.availableVersion, "1.4.0")
        wait(1500)
        compare(checker.checkTimes.length, 1, "once per run")
        n.close()
        dispose(w)
    }
}
