import QtQuick 2.5
import QtTest 1.1
import "qrc:/utilities.js" as Utilities

TestCase {
    id: testCase
    name: "Utilities"

    // Two instances of a document that imports the library: a plain script gives each its own
    // copy, a shared library script would hand both the same functions.
    Component {
        id: importerComponent
        UtilitiesImporter {}
    }

    function test_texts_data() {
        var strong = function(n) { return "<strong>" + n + "</strong>" }
        return [
            { tag: "padZeros 5, 3", call: function() { return Utilities.padZeros(5, 3) }, text: "005" },
            { tag: "padZeros never cuts", call: function() { return Utilities.padZeros(1234, 2) }, text: "1234" },
            { tag: "padZeros without size", call: function() { return Utilities.padZeros(5) }, text: "5" },
            { tag: "padZeros keeps a sign", call: function() { return Utilities.padZeros(-3, 3) }, text: "0-3" },
            { tag: "addLeadingZero 7", call: function() { return Utilities.addLeadingZero(7) }, text: "07" },
            { tag: "addLeadingZero 1.5", call: function() { return Utilities.addLeadingZero(1.5) }, text: "1.5" },

            { tag: "0 s", call: function() { return Utilities.secondsToCompactFormat(0) }, text: "0:00:00" },
            { tag: "0 s hiding hours", call: function() { return Utilities.secondsToCompactFormat(0, true) }, text: "00:00" },
            { tag: "65 s", call: function() { return Utilities.secondsToCompactFormat(65) }, text: "0:01:05" },
            { tag: "65 s hiding hours", call: function() { return Utilities.secondsToCompactFormat(65, true) }, text: "01:05" },
            { tag: "3661 s hiding hours", call: function() { return Utilities.secondsToCompactFormat(3661, true) }, text: "1:01:01" },
            { tag: "59.9 s cut, not rounded", call: function() { return Utilities.secondsToCompactFormat(59.9) }, text: "0:00:59" },
            { tag: "3599 s", call: function() { return Utilities.secondsToCompactFormat(3599) }, text: "0:59:59" },
            { tag: "3600 s", call: function() { return Utilities.secondsToCompactFormat(3600) }, text: "1:00:00" },
            { tag: "35999 s", call: function() { return Utilities.secondsToCompactFormat(35999) }, text: "9:59:59" },
            { tag: "36000 s overflows", call: function() { return Utilities.secondsToCompactFormat(36000) }, text: "+9:59:59" },
            { tag: "hideZeroHours any true value", call: function() { return Utilities.secondsToCompactFormat(5, "yes") }, text: "00:05" },
            { tag: "-5 s not clamped", call: function() { return Utilities.secondsToCompactFormat(-5) }, text: "0:00:-5" },
            { tag: "no seconds", call: function() { return Utilities.secondsToCompactFormat() }, text: "NaN:NaN:NaN" },
            { tag: "no seconds hiding hours", call: function() { return Utilities.secondsToCompactFormat(undefined, true) }, text: "NaN:NaN" },
            // Durations so short that their hours or minutes are written with an exponent.
            { tag: "1 ms", call: function() { return Utilities.secondsToCompactFormat(0.001) }, text: "0:00:00" },
            { tag: "0.1 us", call: function() { return Utilities.secondsToCompactFormat(1e-7) }, text: "0:00:00" },
            { tag: "1 h and 10 us", call: function() { return Utilities.secondsToCompactFormat(3600.00001) }, text: "1:00:00" },

            { tag: "0 B", call: function() { return Utilities.sizeFormat(0) }, text: "0 B" },
            { tag: "999 B", call: function() { return Utilities.sizeFormat(999) }, text: "999 B" },
            { tag: "999.5 B", call: function() { return Utilities.sizeFormat(999.5) }, text: "1000 B" },
            { tag: "1000 B", call: function() { return Utilities.sizeFormat(1000) }, text: "1.0 KB" },
            { tag: "1536 B", call: function() { return Utilities.sizeFormat(1536) }, text: "1.5 KB" },
            { tag: "999999 B keeps KB", call: function() { return Utilities.sizeFormat(999999) }, text: "1000.0 KB" },
            { tag: "1234567 B", call: function() { return Utilities.sizeFormat(1234567) }, text: "1.2 MB" },
            { tag: "3e9 B", call: function() { return Utilities.sizeFormat(3e9) }, text: "3.0 GB" },
            { tag: "5e12 B", call: function() { return Utilities.sizeFormat(5e12) }, text: "5.0 TB" },
            { tag: "2e15 B stays in TB", call: function() { return Utilities.sizeFormat(2e15) }, text: "2000.0 TB" },
            { tag: "0.5 B", call: function() { return Utilities.sizeFormat(0.5) }, text: "1 B" },
            { tag: "-2000 B", call: function() { return Utilities.sizeFormat(-2000) }, text: "-2000 B" },
            { tag: "not a number", call: function() { return Utilities.sizeFormat("lots") }, text: "NaN B" },
            { tag: "styled", call: function() { return Utilities.sizeFormat(1536, true) }, text: strong("1.5") + " KB" },
            { tag: "styled even when false", call: function() { return Utilities.sizeFormat(1536, false) }, text: strong("1.5") + " KB" },
            { tag: "styled bytes", call: function() { return Utilities.sizeFormat(12, 1) }, text: strong("12") + " B" },
        ]
    }

    function test_texts(data) {
        compare(data.call(), data.text)
    }

    function test_convertSize_data() {
        return [
            { tag: "1536", bytes: 1536, size: 1.536, suffix: "KB" },
            { tag: "1e6", bytes: 1e6, size: 1, suffix: "MB" },
            { tag: "below one", bytes: 0.25, size: 0.25, suffix: "B" },
            { tag: "negative", bytes: -5, size: -5, suffix: "B" },
        ]
    }

    function test_convertSize(data) {
        var converted = Utilities.convertSize(data.bytes)
        compare(Object.keys(converted), ["size", "suffix"])
        compare(converted.size, data.size)
        compare(converted.suffix, data.suffix)
        verify(Utilities.convertSize(data.bytes) !== converted, "a new object every call")
    }

    function test_eachImporterHasItsOwnCopy() {
        var first = createTemporaryObject(importerComponent, testCase)
        var second = createTemporaryObject(importerComponent, testCase)
        compare(first.padZeros(7, 2), "07")
        verify(first.padZeros !== second.padZeros, "a plain script, not a shared library")
    }
}
