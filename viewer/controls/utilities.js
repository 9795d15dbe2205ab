// Short display texts for numbers: zero-padded numbers, durations as hours, minutes and seconds,
// byte counts as decimal sizes with a unit. A plain script: every document instance that
// imports it gets its own copy. The functions hold no state and change nothing.

// `str` as text, with "0" in front up to two characters.
function addLeadingZero(str) {
    return padZeros(str, 2)
}

// `num` as text with "0" in front up to `size` characters; a longer text is never cut.
function padZeros(num, size) {
    var text = num + ""
    while (text.length < size)
        text = "0" + text
    return text
}

// A duration in seconds as "H:MM:SS" (hours never padded), as "MM:SS" when `hideZeroHours` is
// set and there is no full hour, and as "+9:59:59" from ten hours on. Fractions of a second are
// dropped, never rounded.
function secondsToCompactFormat(seconds, hideZeroHours) {
    // Cuts toward zero. parseInt would read the number's text, which for tiny values carries an
    // exponent ("2.7e-7" for a millisecond in hours) and would read as 2.
    function wholePart(value) {
        return isFinite(value) ? Math.trunc(value) : NaN
    }

    var hours = wholePart(seconds / 3600)
    var minutes = wholePart((seconds - hours * 3600) / 60)
    var secs = wholePart(seconds - hours * 3600 - minutes * 60)
    if (hours > 9)
        return "+9:59:59"
    var hourPart = hours > 0 ? hours : (hideZeroHours ? "" : hours)
    return (hourPart === "" ? "" : hourPart + ":") + addLeadingZero(minutes) + ":"
            + addLeadingZero(secs)
}

// A byte count as text: the size (one decimal, none in bytes), a blank and the unit. Any
// `styledText` argument, false included, wraps the number in "<strong>".
function sizeFormat(bytes, styledText) {
    var converted = convertSize(bytes)
    var decimals = converted.suffix === "B" ? 0 : 1
    var number = converted.size.toFixed(decimals)
    if (styledText !== undefined)
        number = "<strong>" + number + "</strong>"
    return number + " " + converted.suffix
}

// A byte count as an object { size, suffix }: the count divided by the largest power of 1000
// (up to TB) that leaves at least 1, and that power's unit. Counts below 1 stay in "B".
function convertSize(bytes) {
    var units = [qsTr("B"), qsTr("KB"), qsTr("MB"), qsTr("GB"), qsTr("TB")]
    var result = { size: bytes, suffix: "B" }
    for (var exponent = 4; exponent >= 0; --exponent) {
        result.size = bytes / Math.pow(1000, exponent)
        if (result.size >= 1) {
            result.suffix = units[exponent]
            break
        }
    }
    return result
}
