import QtQuick 2.5
import QtGraphicalEffects 1.0
import "qrc:/QuendaStyles"

// A transient message box: a light rounded panel that sizes itself to its message, pops in
// (fading in while growing from 90 % to full size), stays for a given time and pops out.
// A new message replaces the current one with the same pop-out and pop-in; there is no queue.
// Messages are shown as styled text (bold, line breaks): callers pass their own texts and
// escape anything that comes from outside.
Rectangle {
    id: rootItem

    property string text: ""
    property int maxLineCount: 4
    property int elideWidth: 500

    readonly property int _backgroundRadius: 4
    readonly property int _backgroundBorderWidth: 1
    readonly property int _shadowRadius: 10

    // Shows `message`; with a `duration` (ms) it is taken down that long after this call,
    // without one it stays until the text changes again.
    function showMessage(message, duration) {
        rootItem.text = message
        if (duration !== undefined) {
            messageHideTimer.interval = duration
            messageHideTimer.restart()
        } else {
            messageHideTimer.stop()
        }
    }

    width: additionalInfoText.width + 60
    height: additionalInfoText.height + 50
    color: Style.color.backgroundDialog
    visible: text.length > 0
    anchors.margins: _shadowRadius
    radius: _backgroundRadius
    border.width: _backgroundBorderWidth
    border.color: Style.color.foregroundBright

    // The soft glow is drawn only on contexts without a specific OpenGL profile; under the
    // viewer's core profile the box has no glow.
    layer.enabled: OpenGLInfo.profile === OpenGLInfo.NoProfile
    // The layer hands its picture of the box to the glow as its source.
    layer.effect: Glow {
        radius: rootItem._shadowRadius
        samples: radius * 2
        color: Style.color.dialogShadow
        transparentBorder: true
        cached: true
    }

    // The old text fades and shrinks, the new one is put in place (so visibility and size
    // change only then), and it fades in while growing back. A change during the sequence
    // starts it again towards the newest text.
    Behavior on text {
        SequentialAnimation {
            ParallelAnimation {
                NumberAnimation {
                    target: rootItem; property: "opacity"; to: 0
                    duration: 200; easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: rootItem; property: "scale"; to: 0.9
                    duration: 200; easing.type: Easing.InOutQuad
                }
            }
            PropertyAction { target: rootItem; property: "text" }
            ParallelAnimation {
                NumberAnimation {
                    target: rootItem; property: "opacity"; to: 1
                    duration: 200; easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: rootItem; property: "scale"; to: 1
                    duration: 200; easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Timer {
        id: messageHideTimer
        interval: 5000
        repeat: false
        onTriggered: rootItem.text = ""
    }

    // The width of the whole message on one line, in the message's family at the default
    // size; markup is counted as text.
    TextMetrics {
        id: textMetrics
        font.family: additionalInfoText.font.family
        elide: Text.ElideNone
        elideWidth: rootItem.elideWidth
        text: rootItem.text
    }

    QuendaDialogText {
        id: additionalInfoText
        anchors.centerIn: parent
        width: textMetrics.advanceWidth
        type: bt1
        color: Style.color.dialogForegroundDark
        maximumLineCount: rootItem.maxLineCount
        textFormat: Text.StyledText
        text: textMetrics.elidedText
        wrapMode: Text.WordWrap
    }
}
