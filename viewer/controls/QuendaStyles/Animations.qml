import QtQuick 2.0

// Timings in milliseconds. The twelve blink values drive the LED's three rhythms (on, off and
// the fade into each); all fades are 0 so the LED switches hard.
QtObject {
    readonly property real blinkingNormalOnDuration: 700
    readonly property real blinkingNormalOffDuration: 500
    readonly property real blinkingNormalOnAnimationDuration: 0
    readonly property real blinkingNormalOffAnimationDuration: 0
    readonly property real blinkingFastOnDuration: 150
    readonly property real blinkingFastOffDuration: 150
    readonly property real blinkingFastOnAnimationDuration: 0
    readonly property real blinkingFastOffAnimationDuration: 0
    readonly property real blinkingSignalOnDuration: 150
    readonly property real blinkingSignalOffDuration: 1700
    readonly property real blinkingSignalOnAnimationDuration: 0
    readonly property real blinkingSignalOffAnimationDuration: 0
    // Opacity fade of a button between its normal and disabled looks.
    readonly property int disableAnimationDuration: 400
}
