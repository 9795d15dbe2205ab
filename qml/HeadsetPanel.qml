import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The panel over the player screen while the headset view is on and a clip is loaded: a title,
// a confirmation icon and how to switch back. At the end of the clip (the player reported it, or
// the position lies within the last frame) it turns into the end-of-clip screen (the icon
// shrinks away, a logo grows into its place and "Play it again" slides in, 700 ms in all); an
// earlier position plays the change in reverse. The state changes also while the panel is
// hidden.
//
// Names read from the creating scope: playItem, viewInHMD, atEndOfClip, togglePlaybackPause
// (the player screen), mirrorHMD and shortcuts (the main window).
Rectangle {
    id: infoView

    anchors.fill: parent
    // Over the mirrored video the texts lie directly on the picture; without the mirror an
    // opaque panel hides it.
    color: mirrorHMD ? "transparent" : Style.color.activeMedium
    visible: playItem.loaded && viewInHMD

    Column {
        id: infoViewContent
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -40
        spacing: 4
        state: atEndOfClip ? "end-of-clip" : ""

        Text {
            id: infoTitle
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Viewing in HMD mode"
            color: Style.color.foregroundBrightT
            font.family: QuendaFonts.lightText.name
            font.weight: Font.Light
            font.pixelSize: 18
            font.capitalization: Font.AllUppercase
        }

        Item {
            id: infoViewIcon
            width: parent.width
            height: 100
            anchors.horizontalCenter: parent.horizontalCenter

            Image {
                id: infoViewIconImage
                anchors.centerIn: parent
                source: "qrc:/images/icon-notification-overlay-success.png"
                opacity: 1
            }
        }

        Text {
            id: infoSubTitle
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Use HMD button or press " + String(shortcuts.hmdmode).toUpperCase() + " to switch"
            color: Style.color.foregroundBrightT
            font.family: QuendaFonts.lightText.name
            font.weight: Font.Light
            font.pixelSize: 12
        }

        // The holders below are 1 px high in the base state and do not clip; only the
        // opacities hide their contents there.
        Item {
            id: logoOnDisplay
            width: parent.width
            height: 1
            anchors.horizontalCenter: parent.horizontalCenter

            Image {
                id: logoOnDisplayImage
                anchors.centerIn: parent
                source: "qrc:/images/logo-vek-white.png"
                opacity: 0
            }
        }

        Item {
            id: infoViewAction
            width: parent.width
            height: 1
            anchors.horizontalCenter: parent.horizontalCenter

            QuendaButton {
                id: playItAgain
                anchors.top: parent.top
                anchors.topMargin: 30
                anchors.horizontalCenter: parent.horizontalCenter
                isOverlay: true
                text: "Play it again"
                opacity: 0
                onClicked: togglePlaybackPause()
            }
        }

        states: State {
            name: "end-of-clip"
            PropertyChanges { target: infoViewIcon; height: 1 }
            PropertyChanges { target: infoViewIconImage; opacity: 0 }
            PropertyChanges { target: logoOnDisplay; height: 150 }
            PropertyChanges { target: logoOnDisplayImage; opacity: 1 }
            PropertyChanges { target: infoViewAction; height: 34 }
            PropertyChanges { target: playItAgain; opacity: 1; anchors.topMargin: 0 }
        }

        transitions: Transition {
            id: endOfClipTransition
            from: ""
            to: "end-of-clip"
            reversible: true

            ParallelAnimation {
                NumberAnimation {
                    target: infoViewIcon
                    property: "height"
                    duration: 500
                    easing.type: Easing.InOutCubic
                }
                NumberAnimation {
                    target: infoViewIconImage
                    property: "opacity"
                    duration: 300
                }
                NumberAnimation {
                    target: logoOnDisplay
                    property: "height"
                    duration: 500
                    easing.type: Easing.InOutQuad
                }
                SequentialAnimation {
                    PauseAnimation { duration: 150 }
                    ParallelAnimation {
                        NumberAnimation {
                            target: logoOnDisplayImage
                            property: "opacity"
                            duration: 400
                        }
                        NumberAnimation {
                            target: infoViewAction
                            property: "height"
                            duration: 400
                            easing.type: Easing.InOutQuad
                        }
                    }
                }
                SequentialAnimation {
                    PauseAnimation { duration: 300 }
                    ParallelAnimation {
                        NumberAnimation {
                            target: playItAgain
                            property: "opacity"
                            duration: 400
                            easing.type: Easing.InOutCubic
                        }
                        NumberAnimation {
                            target: playItAgain
                            property: "anchors.topMargin"
                            duration: 400
                            easing.type: Easing.InOutCubic
                        }
                    }
                }
            }
        }
    }
}
