import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "fixtures"
import "../../controls/tests/item_search.js" as ItemSearch

// The headset safety-warning overlay: the three ways it is dismissed, the size of the warning
// it carries, and the 8-second count, which every showing starts afresh and hiding stops.
TestCase {
    id: testCase
    name: "QuendaHSWOverlay"
    width: 1100
    height: 1030
    visible: true
    when: windowShown

    Component { id: overlayComponent; QuendaHSWOverlay {} }
    Component {
        id: dismissSpy
        SignalSpy { signalName: "dismiss" }
    }

    function makeOverlay(props) {
        var overlay = createTemporaryObject(overlayComponent, testCase, props || {})
        verify(overlay)
        var spy = createTemporaryObject(dismissSpy, testCase, { target: overlay })
        return { overlay: overlay, spy: spy }
    }

    // The stand-in warning is the item laid out 580 pixels high.
    function warningItem(overlay) {
        return ItemSearch.find(overlay, function(item) {
            return item !== overlay && item.height === 580
        })
    }

    function test_clickAndKeyEachDismissOnce_data() {
        return [
            { tag: "click", act: function(overlay) { mouseClick(overlay, 10, 10) } },
            { tag: "key", act: function(overlay) { keyClick(Qt.Key_Space) } },
            { tag: "another key", act: function(overlay) { keyClick(Qt.Key_Escape) } },
        ]
    }

    // Each act is one emission; the overlay stays shown (hiding is the owner's answer), so a
    // second act emits again.
    function test_clickAndKeyEachDismissOnce(data) {
        var made = makeOverlay({ width: 600, height: 400 })
        made.overlay.visible = true
        verify(made.overlay.activeFocus, "a shown overlay takes the keys")
        data.act(made.overlay)
        compare(made.spy.count, 1)
        verify(made.overlay.visible, "never hides itself")
        data.act(made.overlay)
        compare(made.spy.count, 2)
    }

    // A hidden overlay answers neither clicks nor keys: it gives up the focus it took.
    function test_hiddenIgnoresClicksAndKeys() {
        var made = makeOverlay({ width: 600, height: 400 })
        made.overlay.visible = true
        made.overlay.visible = false
        mouseClick(testCase, 10, 10)
        compare(made.spy.count, 0, "click")
        verify(!made.overlay.activeFocus, "the keys go elsewhere again")
        keyClick(Qt.Key_Space)
        compare(made.spy.count, 0, "key")
    }

    function test_warningScale_data() {
        return [
            { tag: "400 high", height: 400, scale: 400 / 580 },
            { tag: "290 high", height: 290, scale: 0.5 },
            { tag: "580 high", height: 580, scale: 1 },
            { tag: "own 1024 size", height: 1024, scale: 1 },
        ]
    }

    // The warning is centred, shrunk to the overlay's height below 580 pixels, and drawn.
    function test_warningScale(data) {
        var made = makeOverlay({ width: 1024, height: data.height })
        made.overlay.visible = true
        var warning = warningItem(made.overlay)
        verify(warning)
        fuzzyCompare(warning.scale, data.scale, 1e-6)
        var topLeft = warning.mapToItem(made.overlay, 0, 0)
        fuzzyCompare(topLeft.y, (data.height - 580 * data.scale) / 2, 0.01)
        fuzzyCompare(topLeft.x, (1024 - warning.width * data.scale) / 2, 0.01)
        waitForRendering(made.overlay)
        var image = grabImage(made.overlay)
        compare(String(image.pixel(2, 2)), "#000000", "black around the warning")
        // Inside the panel, left of its bars: the stand-in's panel colour.
        compare(String(image.pixel(512 - 380 * data.scale, data.height / 2)), "#303030")
    }

    // The count: one overlay hidden at 3 s and shown again at 5 s is dismissed 8 s after the
    // second showing, not after the first; another hidden at 1 s and left hidden is never
    // dismissed, and a key press then reaches neither.
    function test_everyShowingCountsEightSecondsAndHidingStopsTheCount() {
        var reshown = makeOverlay({ width: 600, height: 400 })
        var hidden = makeOverlay({ width: 600, height: 400, x: 620 })
        var start = Date.now()
        reshown.overlay.visible = true
        hidden.overlay.visible = true
        wait(1000)
        hidden.overlay.visible = false
        wait(3000 - (Date.now() - start))
        reshown.overlay.visible = false
        wait(5000 - (Date.now() - start))
        var secondShowing = Date.now()
        reshown.overlay.visible = true
        wait(8300 - (Date.now() - start))
        compare(reshown.spy.count, 0, "not 8 s after the first showing")
        tryVerify(function() { return reshown.spy.count > 0 }, 6000)
        var elapsed = Date.now() - secondShowing
        verify(elapsed >= 7950, "dismissed " + elapsed + " ms after the second showing")
        wait(300)
        compare(reshown.spy.count, 1, "one emission")
        compare(hidden.spy.count, 0, "a hidden overlay asks nothing")
    }
}
