import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The 72 px playback strip along the bottom of the player screen: stop, play/pause (a three-dot
// buffering indicator while the player buffers), the seek slider, loop, elapsed and total time,
// and the HMD toggle. Transport actions leave it only as signals (stopClicked, pauseClicked,
// changePosition); the owner turns them into calls on the video item. It acts directly only on
// mainWindow.loopVideo, the owner's switchView() and its headset warning (hmdNotActiveDialog).
//
// Names read from the creating scope: viewInHMD, playItem, player, switchView,
// hmdNotActiveDialog, mainWindow.
Rectangle {
    id: container

    // Clip length in milliseconds.
    property int duration: 0
    property bool paused: true
    property alias dragged: seeker.dragged
    property bool hide: false
    property bool showSeekerAndTime: true
    property bool ovrDeviceAvailable: false
    // Position in milliseconds as the slider shows it.
    property real elapsed: seeker.value * duration
    property string elapsedText: time.secondsToTime(seeker.value * duration * 0.001)
    property string durationText: time.secondsToTime(0.001 * duration)
    property bool buffering: false

    // newPosition: 0 to 1 along the clip.
    signal changePosition(real newPosition)
    signal stopClicked()
    signal pauseClicked()

    // elapsed in milliseconds. The divisor is one millisecond short of the clip so that the
    // last millisecond already shows the handle at the end; a 1 ms clip is all last
    // millisecond (and would otherwise divide by zero).
    function setElapsed(elapsed) {
        if (duration > 0) {
            var span = playItem.duration - 1
            var v = span > 0 ? elapsed / span : 1
            if (v > 1)
                v = 1
            seeker.value = v
        } else {
            seeker.value = 0
        }
    }

    onBufferingChanged: {
        if (!buffering)
            return
        dotsAnimationItem.dotsAnimationState = 0
        dotsAnimationTimer.restart()
    }

    anchors.bottom: parent.bottom
    width: parent.width
    height: 72
    color: Qt.rgba(0, 0, 0, 0.7)
    // Never hidden in the headset view, nor while the user handles the slider.
    opacity: (viewInHMD || !hide || seeker.dragged || seeker.hovered) ? 1 : 0
    visible: opacity !== 0

    Behavior on opacity {
        NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
    }

    QuendaIconButton {
        id: stopButton
        source: "qrc:/images/icon-stop-50.png"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 12
        onClicked: container.stopClicked()
    }

    QuendaIconButton {
        id: playButton
        source: dotsAnimationTimer.running ? "qrc:/images/icon-empty-50.png"
              : (container.paused ? "qrc:/images/icon-play-50.png" : "qrc:/images/icon-pause-50.png")
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: stopButton.right
        anchors.leftMargin: 12
        onClicked: container.pauseClicked()

        // Lights the dots one by one every 200 ms. A started cycle always runs to its empty
        // step, so even a short buffering shows a full 800 ms round.
        Row {
            id: dotsAnimationItem
            property int dotsAnimationState: 0
            anchors.centerIn: parent
            spacing: 4
            visible: dotsAnimationTimer.running

            Timer {
                id: dotsAnimationTimer
                interval: 200
                repeat: true
                running: false
                onTriggered: {
                    if (dotsAnimationItem.dotsAnimationState < 3)
                        dotsAnimationItem.dotsAnimationState += 1
                    else
                        dotsAnimationItem.dotsAnimationState = 0
                    if (dotsAnimationItem.dotsAnimationState === 0 && !container.buffering)
                        stop()
                }
            }

            Repeater {
                model: 3
                Rectangle {
                    width: 3
                    height: width
                    radius: width / 2
                    color: "#ffffff"
                    opacity: dotsAnimationItem.dotsAnimationState > index ? 1 : 0
                    Behavior on opacity {
                        enabled: dotsAnimationTimer.running
                        NumberAnimation { duration: 100; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
    }

    Slider {
        id: seeker
        visible: container.showSeekerAndTime
        anchors.left: playButton.right
        anchors.right: loopButton.left
        // Reaches a little under the loop button, whose ring leaves that room free.
        anchors.rightMargin: -4
        anchors.verticalCenter: parent.verticalCenter
        onUserChangedValue: container.changePosition(newValue)
    }

    QuendaIconButton {
        id: loopButton
        source: mainWindow.loopVideo ? "qrc:/images/icon-loop-34-selected.png"
                                     : "qrc:/images/icon-loop-34.png"
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: time.left
        anchors.rightMargin: 16
        onClicked: mainWindow.loopVideo = !mainWindow.loopVideo
    }

    Item {
        id: time
        width: 290
        height: parent.height
        anchors.right: parent.right
        visible: container.showSeekerAndTime
        opacity: enabled ? 1 : Style.color.disabled

        function addZero(number) {
            return number < 10 ? "0" + number : "" + number
        }

        // time in seconds; hours have no leading zero and no upper limit.
        function secondsToTime(time) {
            var hours = Math.floor(time / 3600)
            var minutes = Math.floor(time / 60 - 60 * hours)
            var seconds = Math.floor(time - 60 * (60 * hours) - 60 * minutes)
            return hours + ":" + addZero(minutes) + ":" + addZero(seconds)
        }

        Row {
            height: parent.height
            anchors.left: parent.left

            Text {
                id: elapsedTextItem
                anchors.verticalCenter: parent.verticalCenter
                text: container.elapsedText
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 20
                font.weight: Font.Normal
                color: "white"
            }
            Item { width: 12; height: 34; anchors.verticalCenter: parent.verticalCenter }
            Rectangle {
                width: 1
                height: 34
                anchors.verticalCenter: parent.verticalCenter
                color: Style.color.foregroundBrightT
            }
            Item { width: 12; height: 34; anchors.verticalCenter: parent.verticalCenter }
            Text {
                id: durationTextItem
                anchors.verticalCenter: parent.verticalCenter
                text: container.durationText
                font.family: QuendaFonts.lightText.name
                font.pixelSize: 20
                font.weight: Font.Light
                color: "white"
            }
            Item { width: 16; height: 34; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    QuendaButton {
        id: hmdButton
        text: "HMD"
        width: 100
        togglable: true
        isOverlay: true
        manualtoggle: true
        toggled: viewInHMD
        anchors.verticalCenter: time.verticalCenter
        anchors.right: time.right
        anchors.rightMargin: 15
        enabled: container.ovrDeviceAvailable && player.source !== ""
        onClicked: switchView()
    }

    // A disabled button takes no clicks; this catcher over it explains why instead.
    MouseArea {
        anchors.fill: hmdButton
        enabled: !hmdButton.enabled
        onClicked: hmdNotActiveDialog.active = true
    }
}
