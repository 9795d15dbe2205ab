import QtQuick 2.4

// Drives a blinking animation that the using document supplies: `blink` picks one of the named
// styles (on and off times), hands the loop count to the user's `itemRoot` and restarts the
// animation. The user binds its animation's pauses to `durationOn` and `durationOff`.
QtObject {
    id: object

    property real durationOn: 500
    property real durationOff: 500
    property real loops: 0
    property var animation
    // Name, milliseconds on, milliseconds off.
    property var blinkingStyle: [
        ["On The Air", 150, 1700],
        ["Waiting For Something", 700, 500],
        ["Operation Terminated", 150, 150]
    ]

    // `loops` not greater than 0 (or missing) blinks endlessly. An unknown style changes nothing,
    // so a running blink goes on as it was.
    function blink(mode, loops) {
        var style = blinkingStyle[mode]
        if (!Array.isArray(style) || mode % 1 !== 0) {
            console.warn("Blinking style: no style " + mode)
            return
        }
        if (animation.running)
            animation.stop()
        durationOn = style[1]
        durationOff = style[2]
        // The loop count goes to the document that uses this object, not to our own `loops`.
        itemRoot.loops = loops > 0 ? loops : 0
        animation.start()
        console.log("Blinking style: " + style[0])
    }

    // Leaves whatever the animation last set, so a light lit in its on phase stays lit.
    function stopBlinking() {
        animation.stop()
    }
}
