import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "HelpMenu"
    when: windowShown

    property var guideHelper: guideRecorder

    QtObject {
        id: guideRecorder
        property var sections: []
        function open(section) {
            var list = sections.slice()
            list.push(section === undefined ? "(none)" : section)
            sections = list
        }
    }

    QtObject {
        id: aboutWindow
        property int shown: 0
        function show() { shown += 1 }
    }

    QuendaHelpMenu {
        id: menu
    }

    function init() {
        urlLog.clear()
        guideRecorder.sections = []
        guideHelper = guideRecorder
        aboutWindow.shown = 0
    }

    function test_items() {
        compare(menu.title, "Help")
        var items = menu.items
        compare(items.length, 7)
        compare(items[0].text, "Vek Viewer Help")
        compare(String(items[0].shortcut), "Ctrl+?")
        compare(items[1].text, "VEK Guide")
        compare(items[3].text, "VEK Support Website")
        compare(items[4].text, "Contact Customer Support")
        compare(items[6].text, "\u200CAbout\u200C")
        var onWindows = Qt.platform.os === "windows"
        compare(items[5].visible, onWindows)
        compare(items[6].visible, onWindows)
    }

    function test_displayName_data() {
        return [
            { tag: "one hyphen", app: "Vek-Viewer", name: "Vek Viewer Help" },
            { tag: "no hyphen", app: "VekViewer", name: "VekViewer Help" },
            { tag: "two hyphens keep the second", app: "Vek-Viewer-Pro", name: "Vek Viewer-Pro Help" },
        ]
    }

    function test_displayName(data) {
        compare(menu.getDisplayName(data.app), data.name)
    }

    function test_guideItems() {
        menu.items[0].trigger()
        menu.items[1].trigger()
        compare(guideRecorder.sections, ["VEK_TARGET_SECTION", "(none)"])
    }

    function test_guideItemsWithoutGuideHelper() {
        guideHelper = null
        menu.items[0].trigger()
        menu.items[1].trigger()
        compare(guideRecorder.sections.length, 0)
    }

    function test_webPages() {
        menu.items[3].trigger()
        menu.items[4].trigger()
        compare(urlLog.urls.length, 2)
        verify(/^https:\/\/[^\/]+\/$/.test(urlLog.urls[0]), urlLog.urls[0])
        verify(/^https:\/\/[^\/]+\/contact\/$/.test(urlLog.urls[1]), urlLog.urls[1])
    }

    function test_aboutItem() {
        menu.items[6].trigger()
        compare(aboutWindow.shown, 1)
        menu.aboutEnabled = false
        compare(menu.items[6].enabled, false)
    }
}
