import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "ComponentLoader"
    width: 200
    height: 100
    when: windowShown
    visible: true

    Component {
        id: labelComponent
        Rectangle {
            property string caption: "default"
            property int number: 1
            // What the item saw of its properties and size when the loader announced it.
            property string seenAtLoad: ""
        }
    }

    ComponentLoader {
        id: loader
        width: 120
        height: 40
        onComponentLoaded: if (item.seenAtLoad !== undefined) item.seenAtLoad = item.caption + "/" + item.width + "x" + item.height + "/" + visible
    }
    SignalSpy { id: loadedSpy; target: loader; signalName: "componentLoaded" }

    function init() {
        loadedSpy.clear()
    }

    function test_startsInactiveAndHidden() {
        var fresh = Qt.createQmlObject('import "qrc:/"; ComponentLoader {}', testCase)
        verify(!fresh.active)
        verify(!fresh.visible)
        compare(fresh.item, null)
        fresh.destroy()
    }

    function test_propertiesAndSizeBeforeAnnouncement() {
        loader.load(labelComponent, { caption: "hello", number: 7 })
        compare(loadedSpy.count, 1)
        compare(loader.item.caption, "hello")
        compare(loader.item.number, 7)
        // Properties, size and visibility are all in place when componentLoaded arrives.
        compare(loader.item.seenAtLoad, "hello/120x40/true")
    }

    function test_sameComponentTwiceMakesTwoItems() {
        loader.load(labelComponent, { caption: "x" })
        var first = loader.item
        first.objectName = "first"
        loader.load(labelComponent, { caption: "x" })
        compare(loadedSpy.count, 2)
        verify(loader.item.objectName !== "first")
    }

    function test_undefinedPropertiesKeepDefaults() {
        loader.load(labelComponent, undefined)
        compare(loadedSpy.count, 1)
        compare(loader.item.caption, "default")
        verify(loader.visible)
        compare(loader.item.width, 120)
    }

    function test_loadFromUrl() {
        loader.load(Qt.resolvedUrl("qrc:/QuendaLed.qml"), { ledOn: true })
        tryCompare(loadedSpy, "count", 1)
        compare(loader.item.ledOn, true)
    }

    function test_brokenUrlStaysHidden() {
        ignoreWarning(new RegExp(".*"))
        loader.load("qrc:/NoSuchDocument.qml", { caption: "never" })
        wait(20)
        compare(loadedSpy.count, 0)
        verify(!loader.visible)
    }

    function test_losingFocusUnfocusesItem() {
        loader.load(labelComponent, {})
        loader.focus = true
        loader.item.focus = true
        loader.focus = false
        verify(!loader.item.focus)
    }
}
