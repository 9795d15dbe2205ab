import QtQuick 2.8
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "FlyInNotification"
    width: 600
    height: 300
    visible: true
    when: windowShown

    Component {
        id: notificationComponent
        QuendaFlyInNotification { anchors.centerIn: parent }
    }
    Component {
        id: textComponent
        Text {}
    }

    function makeNotification() {
        var n = createTemporaryObject(notificationComponent, testCase)
        verify(n)
        return n
    }

    function messageText(n) { return n.children[0] }

    // Waits until `test` holds, and returns the milliseconds since `start` (a Timing.clock()).
    function timeUntil(test, start, what) {
        tryVerify(test, 6000, what)
        return start.ms
    }

    // The hide timer and the 200 ms pop animations run on the animation clock, which a busy
    // machine delays but which may also run ahead of the wall clock for a while: times are read
    // on it. So the lower bounds are tight (nothing early), the upper ones loose (late only on a
    // starved machine).
    function test_timedMessagePopsInStaysAndPopsOut() {
        var n = makeNotification()
        var start = Timing.clock(testCase)
        n.showMessage("x", 3000)
        wait(100)
        // The wait may last much longer on a busy machine; what counts is the animation's time.
        if (start.ms < 190)
            verify(!n.visible, "nothing shown for the first 200 ms: shown at " + start.ms)
        compare(n.text, "")
        var shown = timeUntil(function() { return n.visible }, start, "shown")
        verify(shown >= 100 && shown < 1000, "shown at " + shown)
        var full = timeUntil(function() { return n.opacity === 1 && n.scale === 1 }, start, "fully shown")
        verify(full - shown >= 100, "fades in: shown at " + shown + ", fully at " + full)
        verify(full < 1500, "fully shown at " + full)
        var fading = timeUntil(function() { return n.opacity < 1 }, start, "fading out")
        verify(fading >= 2950 && fading < 4000, "fading out from " + fading)
        compare(n.text, "x", "the text stays while it fades")
        var gone = timeUntil(function() { return n.text === "" }, start, "text cleared")
        verify(gone - fading >= 100 && gone < 4500, "fading from " + fading + ", cleared at " + gone)
        verify(!n.visible)
        tryCompare(n, "opacity", 1, 1000, "opacity back to 1 while hidden")
        compare(n.scale, 1)
    }

    function test_messageWithoutDurationStopsAnEarlierTimer() {
        var n = makeNotification()
        n.showMessage("first", 300)
        n.showMessage("second")
        wait(800)
        compare(n.text, "second")
        verify(n.visible)
    }

    function test_boxIsTheTextPlusItsMargins() {
        var n = makeNotification()
        n.showMessage("A short message")
        tryCompare(n, "visible", true, 1000)
        var inner = messageText(n)
        compare(inner.textFormat, Text.StyledText)
        verify(inner.width > 0)
        compare(n.width, inner.width + 60)
        compare(n.height, inner.height + 50)
        compare(n.radius, 4)
        compare(n.border.width, 1)
        verify(Qt.colorEqual(n.color, Style.color.backgroundDialog))
    }

    function test_markupIsDrawnBold() {
        var n = makeNotification()
        n.showMessage("<b>a</b>")
        tryCompare(n, "visible", true, 1000)
        var inner = messageText(n)
        var bold = createTemporaryObject(textComponent, testCase, { text: "a", font: inner.font })
        bold.font.bold = true
        var regular = createTemporaryObject(textComponent, testCase, { text: "a", font: inner.font })
        verify(bold.paintedWidth !== regular.paintedWidth, "bold and regular differ in width")
        compare(inner.paintedWidth, bold.paintedWidth)
    }

    function test_noGlowUnderTheCoreProfile() {
        var n = makeNotification()
        compare(n.GraphicsInfo.profile, GraphicsInfo.OpenGLCoreProfile)
        compare(n.layer.enabled, false)
    }
}
