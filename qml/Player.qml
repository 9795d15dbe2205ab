import QtQuick 2.4
import QtQuick.Window 2.2
import QtQuick.Dialogs 1.2
import PlayItem 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// The player screen: the 360-degree video item with drag-to-look and the seek keys, the
// information overlay, the headset panel with its end-of-clip screen, the start screen, the
// control bar with its hover-driven hiding, the time-code connection and the screen's two
// dialogs. Playback state lives in the video item; every transport action here is a call on it
// (resume, pause, seekTo; never play or stop).
//
// Names read from the creating scope (the main window): mainWindow (showOverlay,
// enableMidiMTC), muteAudio, loopVideo, mirrorHMD, shortcuts and, while time code is switched
// on, midiController. Documents created here read viewInHMD, switchView, playItem, player and
// hmdNotActiveDialog from this one.
Item {
    id: player

    property bool viewInHMD: false
    property alias source: playItem.source
    property alias playbackControl: playbackControl
    property alias playItem: playItem
    // Length of one of the clip's own frames in milliseconds.
    property real oneFrameMs: 1000 / playItem.fps
    // Where the last frame begins, as far as the screen can tell: one frame before the end,
    // and never before the start (a clip shorter than a frame).
    readonly property real lastFrameMs: Math.max(0, playItem.duration - oneFrameMs)
    // The clip is at its end: the player said so, or the position lies within the last frame
    // (a seek there while paused). The player's word is needed: at its end the position stops
    // at the last frame's start, which the duration may overrun by more than a frame (sound
    // longer than the picture, frames of a fractional number of milliseconds). The position is
    // in whole milliseconds, cut down: the last frame's start, 11966.67 ms, reads 11966.
    readonly property bool atEndOfClip: playItem.ended || playItem.elapsed >= Math.floor(lastFrameMs)

    // adjust: frames, may be negative. One frame is a step to the neighbouring picture, which
    // the player finds among the clip's own pictures: their times lie at fractions of a
    // millisecond, and a variable frame rate puts them closer or further apart than
    // oneFrameMs, so a time one frame length away may name the picture already shown. Longer
    // steps go by time, in whole milliseconds, no later than the last frame and no earlier
    // than 0.
    function adjustSeekWith(adjust) {
        if (adjust === 1 || adjust === -1) {
            if (!playItem.isBuffering)
                playbackControl.pausedBeforeDragging = playItem.isPaused
            playItem.stepFrames(adjust)
            return
        }
        var target = Math.round(playItem.elapsed + adjust * oneFrameMs)
        if (Math.floor(lastFrameMs) < target)
            target = Math.floor(lastFrameMs)
        if (target < 0)
            target = 0
        if (target === playItem.elapsed)
            return
        if (!playItem.isBuffering)
            playbackControl.pausedBeforeDragging = playItem.isPaused
        playItem.seekTo(target)
    }

    // Leaving the headset view needs no headset; entering needs a clip and a headset.
    function switchView() {
        if (source === "") {
            console.debug("switchView: No video loaded")
            return
        }
        if (!viewInHMD && !playItem.deviceFound) {
            console.debug("switchView: No ovrDevice")
            return
        }
        viewInHMD = !viewInHMD
        if (viewInHMD)
            playItem.enableHmd()
        else
            playItem.disableHmd()
    }

    function centerHmd() {
        playItem.centerHmd()
        playItem.pitch = 0
        playItem.yaw = 0
    }

    // Pauses while playing, and while the player buffers for a seek after which it would play
    // on; otherwise resumes, from the start when at the end of the clip.
    function togglePlaybackPause() {
        if (playItem.isPlaying || playItem.resumesAfterSeek) {
            console.debug("Pause!")
            playItem.pause()
            return
        }
        if (atEndOfClip)
            playItem.seekTo(0)
        console.debug("Resume!")
        playItem.resume()
    }

    // The playback keys work only while the view has the active focus, and nothing else in the
    // window takes keys. The main window's menu bar leaves its keyboard mode (Escape, a second
    // Alt, a menu closed from the keyboard) by moving the focus to its own area, even when it
    // never had it: every key after that reached nothing until the viewer was started again.
    // Whatever in this window takes the focus, the view takes it back. (A dialog, the About
    // window and an open menu are windows of their own and have the keyboard meanwhile.) The
    // window is followed only once the screen is complete: it reports its focus while the
    // screen is still being made, and reading the screen's items then crashed.
    Connections {
        id: focusKeeper
        target: null
        function onActiveFocusItemChanged() {
            var focused = focusKeeper.target.activeFocusItem
            if (focused !== null && focused !== viewContainer)
                viewContainer.forceActiveFocus()
        }
    }
    Component.onCompleted: focusKeeper.target = Window.window

    onViewInHMDChanged: {
        if (viewInHMD)
            playbackControl.hide = false
    }

    anchors.fill: parent

    Item {
        id: viewContainer
        anchors.fill: parent
        focus: true

        // A key handled here goes no further: passed on, Up and Down also opened the main
        // window's first menu while its menu bar was in its keyboard mode (after Alt).
        Keys.onPressed: {
            // Up and Down: a second of the clip's own frames.
            if (event.key === Qt.Key_Up)
                adjustSeekWith(playItem.fps)
            else if (event.key === Qt.Key_Down)
                adjustSeekWith(-playItem.fps)
            else if (event.key === Qt.Key_Left)
                adjustSeekWith(-1)
            else if (event.key === Qt.Key_Right)
                adjustSeekWith(1)
            else if (event.key === Qt.Key_Space)
                togglePlaybackPause()
            else
                return
            event.accepted = true
        }

        // Always 2:1 and covering the whole container, overflowing it on one axis.
        PlayItem {
            id: playItem
            property real itemWidth: Math.max(viewContainer.width, 2 * viewContainer.height)
            property real itemHeight: itemWidth / 2

            width: itemWidth
            height: itemHeight
            anchors.centerIn: parent
            opacity: loaded ? 1 : 0
            mute: muteAudio
            loop: loopVideo

            onElapsedChanged: playbackControl.setElapsed(playItem.elapsed)
            // Unloaded (stopped, or the next file failed to open): the start screen comes back
            // with its bar as on the first start. The hover area that shows the bar is off
            // while nothing is loaded, so a bar hidden before would stay hidden.
            onLoadedChanged: {
                if (!loaded) {
                    hideTimer.stop()
                    playbackControl.hide = false
                }
            }
            onStatusMessage: {
                console.debug(message)
                loadingErrorDialog.show()
            }

            // Drag to look: positions arrive only while the left button is held.
            MouseArea {
                // Degrees of view turn per pixel of pointer travel.
                readonly property real degreesPerPixel: 0.15
                property real prevX
                property real prevY
                anchors.fill: parent

                onPressed: {
                    prevX = mouse.x
                    prevY = mouse.y
                }
                onPositionChanged: {
                    var dx = mouse.x - prevX
                    var dy = mouse.y - prevY
                    prevX = mouse.x
                    prevY = mouse.y
                    playItem.yaw = playItem.yaw + degreesPerPixel * dx
                    playItem.pitch = playItem.pitch + degreesPerPixel * dy
                }
            }

            VideoOverlay {
                id: videoOverlay
                width: playItem.width
                height: playItem.height
                visible: mainWindow.showOverlay && playItem.loaded
                durationText: playbackControl.durationText
                elapsedText: playbackControl.elapsedText
            }
        }
    }

    HeadsetPanel {
        id: infoView
    }

    DefaultView {
        id: defaultView
        width: parent.width
        anchors.top: parent.top
        anchors.bottom: playbackControl.top
        opacity: (!playItem.loaded && !viewInHMD) ? 1 : 0
        // Stops taking input once faded out.
        visible: opacity !== 0

        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }

    MidiTimeCode {}

    // Shows the bar while the pointer is over the view and hides it 500 ms after it left.
    // While the bar is hidden only a strip as high as the bar along the bottom edge wakes it.
    MouseArea {
        id: containerMouseArea
        anchors.fill: viewContainer
        anchors.topMargin: playbackControl.hide ? viewContainer.height - playbackControl.height : 0
        enabled: playItem.loaded
        hoverEnabled: true
        propagateComposedEvents: true

        // Clicks and drags belong to the items below.
        onPressed: mouse.accepted = false
        onPositionChanged: mouse.accepted = false
        onEntered: {
            hideTimer.stop()
            playbackControl.hide = false
        }
        onExited: hideTimer.start()
    }

    Timer {
        id: hideTimer
        interval: 500
        repeat: false
        running: false
        onTriggered: {
            if (!viewInHMD)
                playbackControl.hide = true
        }
    }

    PlaybackControlUI {
        id: playbackControl
        // The paused state to return to when a seek drag ends.
        property bool pausedBeforeDragging: true

        color: (viewInHMD && !mirrorHMD) ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(0, 0, 0, 0.7)
        duration: playItem.duration
        paused: !playItem.isPlaying
        buffering: playItem.isBuffering
        showSeekerAndTime: viewInHMD ? mirrorHMD : true
        ovrDeviceAvailable: playItem.deviceFound
        hide: false
        enabled: !defaultView.visible

        onPauseClicked: togglePlaybackPause()
        onStopClicked: {
            playItem.pause()
            playItem.seekTo(0)
        }
        onChangePosition: {
            var target = Math.round(newPosition * lastFrameMs)
            if (target === playItem.elapsed)
                return
            playItem.seekTo(target)
        }
        onDraggedChanged: {
            if (dragged) {
                if (!playItem.isBuffering)
                    pausedBeforeDragging = playItem.isPaused
            } else if (!pausedBeforeDragging && playItem.isPaused && !playItem.isBuffering) {
                playItem.resume()
            }
        }
    }

    QuendaHMDWarning {
        id: hmdNotActiveDialog
        active: false
    }

    QuendaMessageDialog {
        id: loadingErrorDialog
        modality: Qt.ApplicationModal
        icon: warningIcon
        // The video item's words name the file and say what went wrong (failures of the format
        // lead with the format sentence); the sentence alone stands until it has any.
        text: playItem.errorText !== "" ? playItem.errorText
                                        : qsTr("The file format you tried to open is not supported.")
        buttons: [{
            defaultAccept: true,
            defaultReject: true,
            label: qsTr("Close"),
            type: rejectButton
        }]
    }
}
