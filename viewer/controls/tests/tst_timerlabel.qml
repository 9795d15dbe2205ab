import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "TimerLabel"
    width: 500
    height: 200
    visible: true
    when: windowShown

    readonly property color quiet: "#ff0000"
    readonly property color bright: "#00ff00"
    readonly property color grey: "#0000ff"

    Component {
        id: labelComponent
        QuendaTimerLabel {
            textColor: testCase.quiet
            highlightcolor: testCase.bright
            disabledColor: testCase.grey
        }
    }

    function make() {
        var label = createTemporaryObject(labelComponent, testCase)
        verify(label)
        return label
    }

    // The seven texts, hour digit first.
    function digits(label) { return label.children[0].children }

    function shown(label) {
        var d = digits(label)
        var text = ""
        for (var i = 0; i < d.length; ++i)
            text += d[i].text
        return text
    }

    // "q" for a digit in the quiet colour, "b" for one in the bright colour, per digit.
    function colours(label) {
        var d = digits(label)
        var code = ""
        for (var i = 0; i < d.length; ++i)
            code += Qt.colorEqual(d[i].color, quiet) ? "q" : Qt.colorEqual(d[i].color, bright) ? "b" : "?"
        return code
    }

    function test_digitsAndTheirColours_data() {
        return [
            { tag: "start", ms: 0, text: "0:00:0000", colours: "qqbbbbb" },
            { tag: "59999", ms: 59999, text: "0:00:5900", colours: "qqbbbbb" },
            { tag: "60000", ms: 60000, text: "0:01:0000", colours: "qqbbbbb" },
            { tag: "599999", ms: 599999, text: "0:09:5900", colours: "qqbbbbb" },
            { tag: "600000", ms: 600000, text: "0:10:0000", colours: "qbbbbbb" },
            { tag: "3599999", ms: 3599999, text: "0:59:5900", colours: "qbbbbbb" },
            { tag: "3600000", ms: 3600000, text: "1:00:0000", colours: "bbbbbbb" },
            // Past ten hours the hour digit wraps; the colours stay those of a long run.
            { tag: "36000000", ms: 36000000, text: "0:00:0000", colours: "bbbbbbb" },
            // A clock set back shows nothing below zero.
            { tag: "negative", ms: -5000, text: "0:00:0000", colours: "qqbbbbb" },
        ]
    }

    function test_digitsAndTheirColours(data) {
        var label = make()
        label.startTime = 1000000
        label.currentTime = 1000000 + data.ms
        compare(shown(label), data.text)
        compare(colours(label), data.colours)
    }

    function test_stopFreezesAndStartCountsFromZero() {
        var label = make()
        label.start()
        wait(1100)
        label.stop()
        var frozen = shown(label)
        verify(frozen !== "0:00:0000", "counting while running: " + frozen)
        wait(1100)
        compare(shown(label), frozen)
        label.start()
        compare(shown(label), "0:00:0000")
        label.stop()
    }

    function test_frameDigitsAreTheUsers() {
        var label = make()
        label.smallfirstdigit = "2"
        label.smallseconddigit = "4"
        compare(shown(label), "0:00:0024")
    }

    function test_disablingFadesEveryDigit() {
        var label = make()
        label.startTime = 0
        label.currentTime = 600000
        label.enabled = false
        wait(60)
        verify(!Qt.colorEqual(digits(label)[6].color, grey), "fading, not jumping")
        tryVerify(function() {
            var d = digits(label)
            for (var i = 0; i < d.length; ++i)
                if (!Qt.colorEqual(d[i].color, grey))
                    return false
            return true
        }, 600, "every digit in the disabled colour")
        label.enabled = true
        tryVerify(function() { return colours(label) === "qbbbbbb" }, 600, "back to the rule colours")
    }

    function test_paddingWidensTheRowAndKeepsItCentred() {
        var label = make()
        var width = label.width
        label.smallDigitPadding = 10
        compare(label.width, width + 10)
        var row = label.children[0]
        compare(row.x, (label.width - row.width) / 2)
    }

    // Outside the camera host there is no composer clock: running ticks write no errors.
    function test_runsWithoutAComposer() {
        qmlWarnings.clear()
        var label = make()
        label.start()
        wait(100)
        label.stop()
        compare(qmlWarnings.messages, [])
    }
}
