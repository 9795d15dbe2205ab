import QtQuick 2.4
import QtGraphicalEffects 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// A large stopwatch of the time since start(): one hour digit, two minute and two second
// digits in large type ("0:00:00"), then two small frame digits that the user fills in.
// Leading digits that are still zero may be drawn quieter than the significant ones, and a
// disabled label fades all digits to a third colour.
Item {
    id: rootItem

    // Leading digits that are still zero.
    property color textColor: Style.color.foregroundDarkT
    // The significant digits.
    property color highlightcolor: Style.color.foregroundDarkT
    // Every digit while the label is disabled.
    property color disabledColor: Style.color.foregroundDarkT
    property int majorDigitFontSizeInPixels: 60
    property int minorDigitFontSizeInPixels: 36
    property int fontWeight: Font.Light
    property alias smallfirstdigit: tenframes.text
    property alias smallseconddigit: frames.text
    // Space between the second digit and the first frame digit.
    property int smallDigitPadding: 0
    // Clock readings in ms since the epoch: the last update and the start of counting.
    property double currentTime
    property double startTime
    property int elapsedTime: currentTime - startTime
    // A negative elapsed time (the clock set back) shows as 0.
    property int __elapsedTimeShown: elapsedTime >= 0 ? elapsedTime : 0
    property color __normalColor: textColor
    property color __highlightColor: highlightcolor

    Behavior on textColor { ColorAnimation { duration: 140 } }
    Behavior on highlightcolor { ColorAnimation { duration: 140 } }
    Behavior on disabledColor { ColorAnimation { duration: 140 } }

    // Counts from zero again; there is no resume.
    function start() {
        currentTime = Date.now()
        startTime = Date.now()
        updateTimer.start()
    }

    // The digits keep the last value.
    function stop() {
        updateTimer.stop()
    }

    width: digits.width
    height: digits.height

    Component.onCompleted: {
        currentTime = Date.now()
        startTime = currentTime
    }

    Timer {
        id: updateTimer
        interval: 1
        repeat: true
        running: false
        onTriggered: {
            rootItem.currentTime = Date.now()
            console.log("Elapsedtime: " + rootItem.elapsedTime)
            // The composer's clock exists only inside the camera host.
            if (typeof videoComposer !== "undefined")
                console.log("Videotime " + videoComposer.currentTime / videoComposer.framerate)
        }
    }

    component Digit: QuendaText {
        font.weight: rootItem.fontWeight
        font.pixelSize: rootItem.majorDigitFontSizeInPixels
        verticalAlignment: Text.AlignBottom
    }

    // Built from its right end: each digit's right edge on the next one's left edge, the small
    // digits standing on the baseline of the large ones.
    Item {
        id: digits
        anchors.centerIn: parent
        width: hours.width + tenminutes.width + minutes.width + tenseconds.width + seconds.width
               + tenframes.width + frames.width + rootItem.smallDigitPadding
        height: hours.height

        Digit {
            id: hours
            anchors.bottom: parent.bottom
            anchors.right: tenminutes.left
            text: (Math.floor(rootItem.__elapsedTimeShown / 3600000) % 10) + ":"
            color: rootItem.__elapsedTimeShown > 3599999 ? rootItem.__highlightColor
                                                          : rootItem.__normalColor
        }
        Digit {
            id: tenminutes
            anchors.bottom: parent.bottom
            anchors.right: minutes.left
            text: Math.floor(rootItem.__elapsedTimeShown / 600000) % 6
            color: rootItem.__elapsedTimeShown > 599999 ? rootItem.__highlightColor
                                                         : rootItem.__normalColor
        }
        Digit {
            id: minutes
            anchors.bottom: parent.bottom
            anchors.right: tenseconds.left
            text: (Math.floor(rootItem.__elapsedTimeShown / 60000) % 10) + ":"
            color: rootItem.__highlightColor
        }
        Digit {
            id: tenseconds
            anchors.bottom: parent.bottom
            anchors.right: seconds.left
            text: Math.floor(rootItem.__elapsedTimeShown / 10000) % 6
            color: rootItem.__highlightColor
        }
        Digit {
            id: seconds
            anchors.bottom: parent.bottom
            anchors.right: tenframes.left
            anchors.rightMargin: rootItem.smallDigitPadding
            text: Math.floor(rootItem.__elapsedTimeShown / 1000) % 10
            color: rootItem.__highlightColor
        }
        Digit {
            id: tenframes
            anchors.baseline: seconds.baseline
            anchors.right: frames.left
            text: "0"
            color: rootItem.__highlightColor
            font.pixelSize: rootItem.minorDigitFontSizeInPixels
        }
        Digit {
            id: frames
            anchors.baseline: seconds.baseline
            anchors.right: parent.right
            text: "0"
            color: rootItem.__highlightColor
            font.pixelSize: rootItem.minorDigitFontSizeInPixels
        }
    }

    state: enabled ? "" : "disabled"
    states: State {
        name: "disabled"
        when: !rootItem.enabled
        PropertyChanges {
            target: rootItem
            __highlightColor: rootItem.disabledColor
            __normalColor: rootItem.disabledColor
        }
    }
    transitions: Transition {
        to: "disabled"
        reversible: true
        ColorAnimation { target: rootItem; duration: 140 }
    }
}
