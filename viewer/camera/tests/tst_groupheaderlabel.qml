import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import VekTesting 1.0

// The rolling status label: when a request rolls in, which of several requests is shown, and
// the immediate change while invisible.
TestCase {
    id: testCase
    name: "GroupHeaderLabel"
    width: 200
    height: 40
    visible: true
    when: windowShown

    Component {
        id: labelComponent
        GroupHeaderLabel { width: 120; height: 20 }
    }

    property var label
    property var shown: []

    function init() {
        label = createTemporaryObject(labelComponent, testCase)
        verify(label)
        shown = []
        current().textChanged.connect(function() { shown.push(current().text) })
    }

    function column() { return label.children[0].children[0] }
    function incoming() { return column().children[0] }
    function current() { return column().children[1] }
    function rolling() { return column().y > -10 }
    function idle() { return column().y === -10 && !label._updateTimer.running }

    function settle() {
        tryVerify(function() { return idle() }, 3000)
        wait(150)
        tryVerify(function() { return idle() }, 3000)
    }

    // Puts a text in place without a roll.
    function showAtOnce(color, text) {
        label.visible = false
        label.setStatus(color, text)
        label.visible = true
        shown = []
    }

    function startRoll(text) {
        label.setStatus("#00ff00", text)
        tryVerify(rolling, 2000, "the roll starts")
    }

    function test_sameTextAndColourDoNothing_data() {
        return [
            { tag: "same colour value", color: "#ff0000" },
            { tag: "same colour by name", color: "red" },
        ]
    }

    function test_sameTextAndColourDoNothing(data) {
        showAtOnce("#ff0000", "Idle")
        label.setStatus(data.color, "Idle")
        verify(!label._updateTimer.running, "no roll requested")
        wait(200)
        verify(!rolling())
        compare(incoming().text, "")
    }

    // Only the second of two requests 50 ms apart rolls in, about 100 ms after it.
    function test_requestsCloseTogetherRollInTheLastOnly() {
        label.setStatus("#ff0000", "first")
        wait(50)
        // On the animation clock, which the label's timer runs on.
        var second = Timing.clock(testCase)
        var started = Timing.recordFirst(column().yChanged, rolling, second, function(record) {
            record.text = incoming().text
        })
        label.setStatus("#00ff00", "second")
        tryVerify(function() { return current().text === "second" }, 3000)
        verify(started.ms >= 0)
        var delay = started.ms
        verify(delay >= 90 && delay < 600, "rolls about 100 ms after the request: " + delay)
        compare(started.text, "second")
        compare(shown, ["second"])
        verify(Qt.colorEqual(current().color, "#00ff00"))
        compare(column().y, -10, "back at rest")
    }

    // What a request during a roll leads to once the roll ends.
    function test_requestsDuringARoll_data() {
        return [
            { tag: "rolled in after", requests: ["b"], shown: ["a", "b"] },
            { tag: "only the last of several", requests: ["b", "c", "d"], shown: ["a", "d"] },
            { tag: "equal to the finished roll: dropped", requests: ["b", "a"], shown: ["a"] },
            { tag: "empty text cancels", requests: ["b", ""], shown: ["a"] },
        ]
    }

    function test_requestsDuringARoll(data) {
        startRoll("a")
        for (var i = 0; i < data.requests.length; ++i)
            label.setStatus("#00ff00", data.requests[i])
        settle()
        compare(shown, data.shown)
        compare(label.pendingStatusText, "")
    }

    function test_invisibleLabelChangesAtOnce() {
        label.visible = false
        label.setStatus("#0000ff", "Hidden")
        compare(current().text, "Hidden")
        verify(Qt.colorEqual(current().color, "#0000ff"))
        verify(!label._updateTimer.running)
        compare(column().y, -10)
    }

    // Hiding during a roll ends it at once and applies the waiting request without a roll.
    function test_hidingDuringARollCompletesIt() {
        startRoll("a")
        label.setStatus("#ff0000", "b")
        label.visible = false
        compare(shown, ["a", "b"])
        verify(Qt.colorEqual(current().color, "#ff0000"))
        compare(column().y, -10)
        compare(label.pendingStatusText, "")
        wait(200)
        compare(column().y, -10, "no roll while hidden")
    }

    // Shown in capitals, cut at the window's left edge when too wide.
    function test_textsShowInCapitals() {
        showAtOnce("#ffffff", "ready")
        compare(current().font.capitalization, Font.AllUppercase)
        compare(incoming().font.capitalization, Font.AllUppercase)
        var reference = createTemporaryQmlObject(
            'import QtQuick 2.4; Text { font.pixelSize: 8; text: "READY" }', testCase)
        reference.font.family = current().font.family
        compare(current().contentWidth, reference.contentWidth)
        compare(label.children[0].clip, true)
        compare(label.children[0].height, 10)
        compare(column().x + column().width, 120, "right-aligned")
    }

    function test_objectNameNamesBothTexts() {
        label.headerStatusObjectName = "status"
        compare(current().objectName, "status")
        compare(incoming().objectName, "status")
    }
}
