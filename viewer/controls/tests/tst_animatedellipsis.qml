import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "AnimatedEllipsis"
    width: 200
    height: 100
    visible: true
    when: windowShown

    Component {
        id: ellipsisComponent
        QuendaAnimatedEllipsis {
            // Every text shown, with the milliseconds since `origin` (a Timing.clock()) at which
            // it appeared.
            property var origin: null
            property var shown: []
            onTextChanged: shown = shown.concat([{ text: text, at: Timing.elapsed(origin) }])
        }
    }

    // Steps come from a 400 ms pause on the animation clock, on which `origin` is read: step k
    // never comes before k x 400 ms (a few ms of slack for when the clock was read), and on a
    // busy machine may come late.
    function checkSteps(e, texts) {
        tryVerify(function() { return e.shown.length >= texts.length }, 400 * texts.length + 3000)
        for (var k = 0; k < texts.length; ++k) {
            compare(e.shown[k].text, texts[k], "step " + (k + 1))
            verify(e.shown[k].at >= 400 * (k + 1) - 5, "step " + (k + 1) + " at " + e.shown[k].at)
        }
    }

    function test_dotsGrowToThreeAndStartAgain() {
        var origin = Timing.clock(testCase)
        var e = createTemporaryObject(ellipsisComponent, testCase, { origin: origin })
        compare(e.text, "")
        checkSteps(e, [".", "..", "...", "", "."])
        compare(e.textFormat, Text.PlainText)
        compare(String(e.color), String(Style.color.foregroundT), "a QuendaText")
    }

    function test_longStartIsClearedAtTheFirstStep_data() {
        return [
            { tag: "three characters", start: "abc", texts: ["", "."] },
            { tag: "two characters", start: "ab", texts: ["ab.", ""] },
        ]
    }

    function test_longStartIsClearedAtTheFirstStep(data) {
        var origin = Timing.clock(testCase)
        var e = createTemporaryObject(ellipsisComponent, testCase, { origin: origin, text: data.start })
        e.shown = []
        checkSteps(e, data.texts)
    }

    function test_stoppedDotsStandStill() {
        var origin = Timing.clock(testCase)
        var e = createTemporaryObject(ellipsisComponent, testCase, { origin: origin })
        tryCompare(e, "text", "..", 3000)
        e.animate = false
        var stoppedAt = origin.ms
        wait(1000)
        compare(e.text, "..")
        e.shown = []
        e.origin = Timing.clock(testCase)
        e.animate = true
        checkSteps(e, ["...", ""])
        verify(stoppedAt >= 800 - 5)
    }
}
