import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import "qrc:/"

// Dialog window base: sizes from the content, placement over the main window and clamping on
// the main window's screen. `mainWindow` and `windowProperties` are found by name from where a
// dialog is made, as in the viewer; here the screen is a fake one at (100, 50), 800 x 600.
TestCase {
    id: testCase
    name: "DialogWindow"
    when: windowShown

    Window {
        id: mainWindow
        x: 300
        y: 200
        width: 400
        height: 300
        visible: true
    }

    QtObject {
        id: windowProperties
        property var asked: null
        function getScreenGeometry(window) {
            asked = window
            return Qt.rect(100, 50, 800, 600)
        }
    }

    Component {
        id: dialogComponent
        QuendaApplicationWindow {
            property alias probe: probe
            Item { id: probe }
        }
    }

    // Shows the dialog and waits until it can take input.
    function showAndActivate(d) {
        d.show()
        d.requestActivate()
        tryCompare(d, "active", true, 2000)
        wait(20)
    }

    function makeDialog(props) {
        var d = createTemporaryObject(dialogComponent, testCase, props || {})
        verify(d)
        return d
    }

    function test_sizes_data() {
        return [
            { tag: "nothing given", props: {}, content: [440, 0], window: [540, 0] },
            { tag: "content 460 x 360", props: { contentWidth: 460, contentHeight: 360 }, content: [460, 360], window: [560, 440] },
            { tag: "with a title", props: { contentWidth: 460, contentHeight: 360, title: "About" }, content: [460, 360], window: [560, 470] },
            { tag: "own width and height", props: { width: 400, height: 200 }, content: [400, 200], window: [500, 280] },
        ]
    }

    function test_sizes(data) {
        var d = makeDialog(data.props)
        compare(d.contentWidth, data.content[0])
        compare(d.contentHeight, data.content[1])
        compare(d.width, data.window[0])
        compare(d.height, data.window[1])
    }

    function test_contentAreaPosition_data() {
        return [{ tag: "no title", title: "", pos: [51, 40] }, { tag: "title", title: "T", pos: [51, 70] }]
    }

    function test_contentAreaPosition(data) {
        var d = makeDialog({ contentWidth: 460, contentHeight: 360, title: data.title })
        var p = d.probe.mapToItem(null, 0, 0)
        compare(p.x, data.pos[0])
        compare(p.y, data.pos[1])
    }

    function test_heightLaterFollowsContent() {
        var d = makeDialog()
        compare(d.height, 0)
        d.contentHeight = 100
        compare(d.height, 180)
    }

    function test_maximumHeightHoldsTheWindow() {
        var d = makeDialog({ contentHeight: 100 })
        d.contentMaximumHeight = 250
        compare(d.height, 330, "raising the maximum enlarges the window at once")
        d.contentHeight = 200
        compare(d.height, 330, "content growing inside the maximum leaves the window")
        d.contentHeight = 100
        d.contentMaximumHeight = 100
        compare(d.height, 180, "the window follows the maximum back down")
        d.contentHeight = 300
        compare(d.height, 380, "content above the maximum takes over")
    }

    function test_paintedBackgroundFollowsTheContent() {
        var d = makeDialog({ contentWidth: 200, contentHeight: 100 })
        d.contentMaximumHeight = 250
        showAndActivate(d)
        wait(50)
        var image = grabImage(d.contentItem)
        compare(image.height, 330)
        // Background: window height less the held room, inside the 10 px shadow margin.
        var inside = image.pixel(50, 160)
        verify(inside.a > 0.99 && Math.abs(inside.r - 0xED / 255) < 0.02, "background at y 160: " + inside)
        // Grabs under the runner's wall-clock render loop carry no alpha: an unpainted pixel
        // reads as the window's clear colour, black, instead of transparent.
        var below = image.pixel(50, 200)
        verify(below.a < 0.01 || below.r < 0.5, "nothing painted below the content's background: " + below)
        d.close()
    }

    function test_windowMaximumHeightIsReadAsContentMaximum() {
        var d = makeDialog({ contentHeight: 100, maximumHeight: 250 })
        compare(d.contentMaximumHeight, 250)
        compare(d.height, 330)
        // The window itself is not limited by the value (it would clip the dialog).
        verify(d.maximumHeight >= d.height)
    }

    function place(props, parentGeometry) {
        mainWindow.x = parentGeometry[0]
        mainWindow.y = parentGeometry[1]
        mainWindow.width = parentGeometry[2]
        mainWindow.height = parentGeometry[3]
        var d = makeDialog(props)
        d.show()
        var result = [d.x, d.y]
        d.close()
        return result
    }

    function test_placement_data() {
        return [
            { tag: "centred, 80 below the top", parent: [300, 200, 400, 300], size: [200, 100], at: [300 + 200 - 150, 280] },
            { tag: "wider than the screen", parent: [300, 200, 400, 300], size: [900, 100], at: [100, 280] },
            { tag: "lower edge lifted to the bottom", parent: [300, 500, 400, 300], size: [200, 200], at: [350, 650 - 280] },
            { tag: "parent partly off-screen left", parent: [-300, 100, 400, 300], size: [200, 100], at: [100, 180] },
            { tag: "parent partly off-screen right", parent: [800, 100, 400, 300], size: [200, 100], at: [900 - 300, 180] },
            { tag: "taller than the screen", parent: [300, 200, 400, 300], size: [200, 700], at: [350, 50] },
        ]
    }

    function test_placement(data) {
        var at = place({ contentWidth: data.size[0], contentHeight: data.size[1] }, data.parent)
        compare(at[0], data.at[0])
        compare(at[1], data.at[1])
        compare(windowProperties.asked, mainWindow, "asks for the parent's screen")
    }

    function test_placedAgainAtEachShowing() {
        mainWindow.x = 300
        mainWindow.y = 200
        mainWindow.width = 400
        var d = makeDialog({ contentWidth: 100, contentHeight: 100 })
        d.show()
        compare(d.x, 400)
        d.close()
        mainWindow.x = 200
        d.show()
        compare(d.x, 300)
        d.close()
    }

    function test_escape_data() {
        return [{ tag: "closeOnEsc", close: true }, { tag: "default", close: false }]
    }

    function test_escape(data) {
        var d = makeDialog({ contentWidth: 100, contentHeight: 100, closeOnEsc: data.close })
        showAndActivate(d)
        keyClick(Qt.Key_Escape)
        compare(d.visible, !data.close)
        d.close()
    }

    function test_dragByTitleBar_data() {
        return [{ tag: "with title", title: "Drag me" }, { tag: "no title", title: "" }]
    }

    function test_dragByTitleBar(data) {
        var d = makeDialog({ contentWidth: 200, contentHeight: 100, title: data.title })
        showAndActivate(d)
        var startX = d.x
        var startY = d.y
        var bar = d.contentItem.children[d.contentItem.children.length - 2]
        mousePress(bar, 100, 15)
        mouseMove(bar, 130, 25, 0, Qt.LeftButton)
        mouseRelease(bar, 130, 25)
        tryCompare(d, "x", startX + 30, 1000)
        compare(d.y, startY + 10)
        d.close()
    }

    function test_titleShownOnlyWithText() {
        var d = makeDialog({ contentWidth: 200, contentHeight: 100 })
        var bar = d.contentItem.children[d.contentItem.children.length - 2]
        verify(!bar.children[0].visible)
        verify(!bar.children[1].visible)
        d.title = "Title"
        verify(bar.children[0].visible)
        verify(bar.children[1].visible)
        compare(d.topMargin, 60)
    }

    function test_closeButton() {
        var d = makeDialog({ contentWidth: 200, contentHeight: 100, showCloseButton: true })
        showAndActivate(d)
        var bar = d.contentItem.children[d.contentItem.children.length - 2]
        var icon = bar.children[2]
        verify(icon.visible)
        compare(String(icon.source), "qrc:/images/icon-dialog-titlebar-close.png")
        mousePress(icon, 15, 15)
        compare(String(icon.source), "qrc:/images/icon-dialog-titlebar-close-on.png")
        mouseRelease(icon, 15, 15)
        verify(!d.visible)
    }

    function test_noCloseButtonByDefault() {
        var d = makeDialog()
        var bar = d.contentItem.children[d.contentItem.children.length - 2]
        verify(!bar.children[2].visible)
    }
}
