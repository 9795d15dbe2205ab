import QtQuick 2.0
import "qrc:/"
import "qrc:/QuendaStyles"

// A 6 x 6 status light: dark, or lit green/red/blue (or white over video), steady or blinking.
// The lit image lies over the dark one and their opacities always add up to 1, so a blink fade
// is a cross-fade; with the style's fade times of 0 it is a hard switch. Each blink cycle starts
// with its dark phase.
Item {
    id: root

    property bool ledOn: false
    property int mode: modeActive
    readonly property int modeActive: 1
    readonly property int modeAttention: 2
    readonly property int modeRemote: 3
    property int blinkStyle: blinkOff
    readonly property int blinkOff: -1
    readonly property int blinkNormal: 0
    readonly property int blinkFast: 1
    readonly property int blinkSignal: 2
    property bool isOverlay: false

    function _getLedForMode(mode) {
        if (mode === modeActive)
            return "images/button-dot-active.png"
        if (mode === modeAttention)
            return "images/button-dot-attention.png"
        if (mode === modeRemote)
            return "images/button-dot-remote.png"
        console.log("Unknown led mode asked: " + mode)
        return ""
    }

    width: ledBackgroundImage.width
    height: ledBackgroundImage.height

    Image {
        id: ledBackgroundImage
        source: "images/button-dot-off.png"
        opacity: 1 - ledImage.opacity
        visible: opacity !== 0
    }

    Image {
        id: ledImage
        // Driven by the blink loops; keeps its last value when a loop stops.
        property real animatedOpacity: 0
        anchors.fill: root
        source: root.isOverlay ? "images/button-overlay-dot.png" : root._getLedForMode(root.mode)
        opacity: !root.ledOn ? 0 : (root.blinkStyle === root.blinkOff ? 1 : animatedOpacity)
        visible: opacity !== 0
    }

    SequentialAnimation {
        id: blinkAnimation
        loops: Animation.Infinite
        running: root.blinkStyle === root.blinkNormal && root.ledOn
        NumberAnimation { target: ledImage; property: "animatedOpacity"; to: 0; duration: Style.animations.blinkingNormalOffAnimationDuration }
        PauseAnimation { duration: Style.animations.blinkingNormalOffDuration }
        NumberAnimation { target: ledImage; property: "animatedOpacity"; to: 1; duration: Style.animations.blinkingNormalOnAnimationDuration }
        PauseAnimation { duration: Style.animations.blinkingNormalOnDuration }
    }

    SequentialAnimation {
        id: blinkFastAnimation
        loops: Animation.Infinite
        running: root.blinkStyle === root.blinkFast && root.ledOn
        NumberAnimation { target: ledImage; property: "animatedOpacity"; to: 0; duration: Style.animations.blinkingFastOffAnimationDuration }
        PauseAnimation { duration: Style.animations.blinkingFastOffDuration }
        NumberAnimation { target: ledImage; property: "animatedOpacity"; to: 1; duration: Style.animations.blinkingFastOnAnimationDuration }
        PauseAnimation { duration: Style.animations.blinkingFastOnDuration }
    }

    SequentialAnimation {
        id: blinkSignalAnimation
        loops: Animation.Infinite
        running: root.blinkStyle === root.blinkSignal && root.ledOn
        NumberAnimation { target: ledImage; property: "animatedOpacity"; to: 0; duration: Style.animations.blinkingSignalOffAnimationDuration }
        PauseAnimation { duration: Style.animations.blinkingSignalOffDuration }
        NumberAnimation { target: ledImage; property: "animatedOpacity"; to: 1; duration: Style.animations.blinkingSignalOnAnimationDuration }
        PauseAnimation { duration: Style.animations.blinkingSignalOnDuration }
    }
}
