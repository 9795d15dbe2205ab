import QtQuick 2.4
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// The push and toggle button: a pill image in one of six colour modes (a second image set for
// buttons over video), a caption that slides when it changes, an LED on toggle buttons, a focus
// ring and an optional hover caption. Activated by mouse, by releasing Space while focused and
// by the accessibility press action; all three end in _clicked().
FocusScope {
    id: itemRoot

    property string text: ""
    // Shown while the mouse is over the button; empty switches hover tracking off.
    property string hoverText: ""
    property bool isOverlay: false
    property bool togglable: false
    property bool toggled: false
    // The owner's request for the pressed look; honoured only while enabled, never clicks.
    property bool pressed: false
    // With togglable: a click leaves `toggled` to the owner.
    property bool manualtoggle: false
    property font font: Qt.font({ family: QuendaFonts.regularText.name, pixelSize: 14,
                                  capitalization: Font.AllUppercase })
    property int mode: 0
    property int ledmode: 1

    readonly property int defaultmode: 0
    readonly property int activemode: 1
    readonly property int attentionmode: 2
    readonly property int remotemode: 3
    readonly property int normalMode: 4
    // Looks like defaultmode; when disabled it dims only its background and caption.
    readonly property int defaultOpaqueMode: 5

    property bool ledanimating: false
    property int ledanimation: blinkoff
    readonly property int blinkoff: -1
    readonly property int blink: 0
    readonly property int blinkfast: 1
    readonly property int blinksignal: 2

    property ExclusiveGroup exclusiveGroup: null
    property alias checked: itemRoot.toggled
    property bool debug: false

    property alias _state: stateGroup.state
    readonly property bool _normalMode: mode !== defaultOpaqueMode
    property bool _spacePressed: false

    signal clicked()

    implicitWidth: 200
    implicitHeight: 34

    function accessiblePressAction() {
        if (itemRoot.enabled)
            _clicked()
    }

    function getBackgroundForMode(mode) {
        if (mode === defaultmode) return "images/button.png"
        if (mode === activemode) return "images/button-active.png"
        if (mode === attentionmode) return "images/button-attention.png"
        if (mode === remotemode) return "images/button-remote.png"
        if (mode === normalMode) return "images/button-normal.png"
        if (mode === defaultOpaqueMode) return "images/button.png"
        console.warn("Unknown mode asked: " + mode)
        return ""
    }

    function getOverlayForMode(mode) {
        if (mode === defaultmode) return "images/button-overlay.png"
        if (mode === activemode) return "images/button-overlay-active.png"
        if (mode === attentionmode) return "images/button-overlay-attention.png"
        if (mode === remotemode) return "images/button-overlay-remote.png"
        if (mode === normalMode) return "images/button-overlay.png"
        if (mode === defaultOpaqueMode) return "images/button-overlay.png"
        console.warn("Unknown overlay mode asked: " + mode)
        return ""
    }

    function getHighlightForMode(mode) {
        return Style.color.dialogHighlight
    }

    function getTextColor(mode) {
        if (mode === defaultmode || mode === activemode || mode === attentionmode
                || mode === remotemode || mode === defaultOpaqueMode)
            return Style.color.foregroundBrightT
        if (mode === normalMode)
            return Style.color.dialogForegroundDark
        return undefined
    }

    function _clicked() {
        if (togglable && !manualtoggle)
            toggled = !toggled
        clicked()
    }

    // The accessibility layer presses a button by calling its accessiblePressAction().
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onPressed: {
        if (event.key === Qt.Key_Space)
            _spacePressed = true
    }
    Keys.onReleased: {
        if (event.key === Qt.Key_Space) {
            _spacePressed = false
            accessiblePressAction()
        }
    }

    onVisibleChanged: if (!visible) _spacePressed = false
    onEnabledChanged: if (!enabled) _spacePressed = false

    onTextChanged: textFrame.showLabel(textFrameComponent, { text: itemRoot.text })

    onExclusiveGroupChanged: {
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(itemRoot)
    }

    onModeChanged: if (debug) console.log(text + " button mode changed to " + mode)
    onStateChanged: if (debug) console.log(text + " button state changed to " + state)

    Connections {
        target: mousearea
        function onIsMouseHoveringChanged() {
            if (itemRoot.hoverText === "")
                return
            if (mousearea.isMouseHovering)
                textFrame.showLabel(textFrameComponent, { text: itemRoot.hoverText },
                                    textFrame.directions.up)
            else
                textFrame.showLabel(textFrameComponent, { text: itemRoot.text },
                                    textFrame.directions.down)
        }
    }

    BorderImage {
        id: buttonBackground
        // The image keeps its natural 34 px height and is scaled uniformly to the button, so
        // its 16 px caps stay round at every size and only the middle stretches.
        readonly property real imageScale: parent.height / 34
        scale: imageScale
        transformOrigin: Item.TopLeft
        width: parent.width / imageScale
        height: parent.height / imageScale
        border { top: 0; bottom: 0; left: 16; right: 16 }
        source: itemRoot.isOverlay ? itemRoot.getOverlayForMode(itemRoot.mode)
                                   : itemRoot.getBackgroundForMode(itemRoot.mode)
    }

    Rectangle {
        anchors.fill: buttonBackground
        scale: buttonBackground.scale
        transformOrigin: Item.TopLeft
        color: "transparent"
        border.width: 2
        border.color: itemRoot.getHighlightForMode(itemRoot.mode)
        radius: buttonBackground.height / 2
        visible: itemRoot.focus
    }

    QuendaLabelAnimator {
        id: textFrame
        width: parent.width
        height: buttonBackground.imageScale * 18
        anchors.centerIn: parent

        Component {
            id: textFrameComponent
            Text {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: itemRoot.getTextColor(itemRoot.mode)
                font: itemRoot.font
            }
        }
    }

    QuendaLed {
        id: led
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 16
        visible: itemRoot.togglable
        ledOn: itemRoot.ledanimating || (itemRoot.togglable && itemRoot.toggled)
        mode: itemRoot.ledmode
        blinkStyle: itemRoot.ledanimation
        isOverlay: itemRoot.isOverlay
    }

    MouseArea {
        id: mousearea
        readonly property bool isMouseHovering: enabled && containsMouse
        anchors.fill: parent
        enabled: itemRoot.enabled && itemRoot.opacity > 0
        hoverEnabled: itemRoot.hoverText !== ""
        onClicked: itemRoot._clicked()
    }

    StateGroup {
        id: stateGroup
        state: itemRoot.enabled ? "" : "disabled"
        states: [
            State {
                name: "pressed"
                when: mousearea.pressed || (itemRoot.enabled && (itemRoot.pressed || itemRoot._spacePressed))
                PropertyChanges { target: itemRoot; opacity: Style.color.pressed }
            },
            State {
                name: "disabled"
                when: !itemRoot.enabled && itemRoot._normalMode
                PropertyChanges { target: itemRoot; opacity: Style.color.disabled }
            },
            State {
                name: "disabledOpaque"
                when: !itemRoot.enabled && !itemRoot._normalMode
                PropertyChanges { target: buttonBackground; opacity: Style.color.disabled }
                PropertyChanges { target: textFrame; opacity: Style.color.disabledOpaqueText }
            }
        ]
        transitions: [
            Transition {
                from: ""
                to: "disabled"
                reversible: true
                NumberAnimation {
                    target: itemRoot
                    property: "opacity"
                    duration: Style.animations.disableAnimationDuration
                    easing.type: Easing.InOutSine
                }
            },
            Transition {
                from: ""
                to: "disabledOpaque"
                reversible: true
                NumberAnimation {
                    targets: [itemRoot, buttonBackground]
                    property: "opacity"
                    duration: Style.animations.disableAnimationDuration
                    easing.type: Easing.InOutSine
                }
            }
        ]
    }
}
