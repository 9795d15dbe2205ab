import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "Button"
    width: 700
    height: 400
    visible: true
    when: windowShown

    Rectangle {
        id: stage
        anchors.fill: parent
        color: Style.color.background
    }

    Component {
        id: buttonComponent
        QuendaButton { x: 20; y: 20; width: 200; text: "Caption" }
    }
    SignalSpy { id: clickedSpy; signalName: "clicked" }

    function makeButton(props) {
        var b = createTemporaryObject(buttonComponent, stage, props || {})
        verify(b)
        clickedSpy.clear()
        clickedSpy.target = b
        return b
    }

    function background(b) { return b.children[0] }
    function focusRing(b) { return b.children[1] }
    function textFrame(b) { return b.children[2] }
    function led(b) { return b.children[3] }
    function caption(b) { return textFrame(b)._activeLabel ? textFrame(b)._activeLabel.text : undefined }

    function test_clickFlipsToggleBeforeSignal() {
        var b = makeButton({ togglable: true })
        var seen = []
        b.clicked.connect(function() { seen.push(b.toggled) })
        mouseClick(b)
        compare(seen, [true], "handler sees the new state")
        compare(b.checked, true)
        mouseClick(b)
        compare(b.toggled, false, "a click on a toggled button clears it")
        compare(clickedSpy.count, 2)
    }

    function test_manualToggleLeavesStateToOwner() {
        var b = makeButton({ togglable: true, manualtoggle: true })
        mouseClick(b)
        compare(clickedSpy.count, 1)
        compare(b.toggled, false)
    }

    function test_checkedIsToggled() {
        var b = makeButton({ togglable: true })
        b.checked = true
        verify(b.toggled)
        b.toggled = false
        verify(!b.checked)
    }

    function test_transparentButtonIgnoresMouse() {
        var b = makeButton()
        b.opacity = 0
        mouseClick(b)
        compare(clickedSpy.count, 0)
        b.opacity = 1
        mouseClick(b)
        compare(clickedSpy.count, 1)
    }

    function test_spaceActivation() {
        var b = makeButton()
        b.forceActiveFocus()
        verify(b.activeFocus)
        keyPress(Qt.Key_Space)
        compare(b.opacity, Style.color.pressed, "pressed look while Space is held")
        compare(clickedSpy.count, 0)
        keyRelease(Qt.Key_Space)
        compare(clickedSpy.count, 1)
        compare(b.opacity, 1)
        // The release acts on a disabled button no more.
        b.enabled = false
        keyRelease(Qt.Key_Space)
        compare(clickedSpy.count, 1)
    }

    function test_hidingOrDisablingDropsSpaceLook_data() {
        return [{ tag: "hidden", prop: "visible" }, { tag: "disabled", prop: "enabled" }]
    }

    function test_hidingOrDisablingDropsSpaceLook(data) {
        var b = makeButton()
        b.forceActiveFocus()
        keyPress(Qt.Key_Space)
        verify(b._spacePressed)
        b[data.prop] = false
        verify(!b._spacePressed)
        b[data.prop] = true
        tryCompare(b, "opacity", 1, 1000)
        keyRelease(Qt.Key_Space)
    }

    function test_ownerPressedOnlyWhileEnabled() {
        var b = makeButton()
        b.pressed = true
        compare(b._state, "pressed")
        compare(b.opacity, 0.3)
        compare(clickedSpy.count, 0)
        b.enabled = false
        compare(b._state, "disabled")
        b.pressed = false
        b.enabled = true
        tryCompare(b, "opacity", 1, 1000)
    }

    function test_disabledFade() {
        var b = makeButton()
        b.enabled = false
        // Fades over 400 ms rather than jumping.
        wait(150)
        verify(b.opacity < 1 && b.opacity > 0.3, "mid-fade opacity " + b.opacity)
        tryCompare(b, "opacity", 0.3, 1000)
        mouseClick(b)
        compare(clickedSpy.count, 0)
        b.enabled = true
        tryCompare(b, "opacity", 1, 1000)
    }

    function test_disabledOpaqueKeepsLedAndRing() {
        var b = makeButton({ mode: 5, togglable: true, toggled: true })
        b.enabled = false
        tryCompare(background(b), "opacity", 0.3, 1000)
        compare(textFrame(b).opacity, 0.7)
        compare(b._state, "disabledOpaque")
    }

    function test_imagesAndCaptionColourByMode_data() {
        return [
            { tag: "default", mode: 0, bg: "button.png", overlay: "button-overlay.png", text: "#ffffff" },
            { tag: "active", mode: 1, bg: "button-active.png", overlay: "button-overlay-active.png", text: "#ffffff" },
            { tag: "attention", mode: 2, bg: "button-attention.png", overlay: "button-overlay-attention.png", text: "#ffffff" },
            { tag: "remote", mode: 3, bg: "button-remote.png", overlay: "button-overlay-remote.png", text: "#ffffff" },
            { tag: "normal", mode: 4, bg: "button-normal.png", overlay: "button-overlay.png", text: "#414141" },
            { tag: "defaultOpaque", mode: 5, bg: "button.png", overlay: "button-overlay.png", text: "#ffffff" },
        ]
    }

    function test_imagesAndCaptionColourByMode(data) {
        var b = makeButton({ mode: data.mode })
        compare(String(background(b).source), "qrc:/images/" + data.bg)
        compare(String(textFrame(b)._activeLabel.color), data.text)
        b.isOverlay = true
        compare(String(background(b).source), "qrc:/images/" + data.overlay)
        compare(String(b.getHighlightForMode(data.mode)), "#a0ca64")
    }

    function test_unknownModeWarns() {
        var b = makeButton()
        ignoreWarning("Unknown mode asked: 9")
        // The caption gets no colour from the button for an unknown mode.
        ignoreWarning(new RegExp("Unable to assign \\[undefined\\] to QColor"))
        b.mode = 9
        compare(String(background(b).source), "")
        ignoreWarning("Unknown overlay mode asked: 9")
        b.isOverlay = true
    }

    function test_ledOnlyOnTogglableButtons() {
        var b = makeButton({ ledanimating: true })
        verify(!led(b).visible)
        b.togglable = true
        verify(led(b).visible)
        verify(led(b).ledOn, "ledanimating lights it regardless of toggled")
        b.ledanimating = false
        verify(!led(b).ledOn)
        b.toggled = true
        verify(led(b).ledOn)
        b.ledmode = 2
        b.ledanimation = b.blinkfast
        compare(led(b).mode, 2)
        compare(led(b).blinkStyle, 1)
    }

    function test_focusRingFollowsFocus() {
        var b = makeButton()
        verify(!focusRing(b).visible)
        b.focus = true
        verify(focusRing(b).visible)
    }

    function test_captionSlidesOnTextChange() {
        var b = makeButton()
        tryCompare(textFrame(b), "__transitionRunning", false, 1000)
        compare(caption(b), "Caption")
        b.text = "Other"
        verify(textFrame(b).__transitionRunning)
        tryCompare(textFrame(b), "__transitionRunning", false, 1000)
        compare(caption(b), "Other")
    }

    function test_hoverCaption() {
        var b = makeButton({ hoverText: "Hover" })
        tryCompare(textFrame(b), "__transitionRunning", false, 1000)
        mouseMove(b, 100, 17)
        tryCompare(b.children[4], "containsMouse", true, 1000)
        tryCompare(textFrame(b), "__transitionRunning", false, 1000)
        compare(caption(b), "Hover")
        // A new caption while hovering replaces the hover caption.
        b.text = "New"
        tryCompare(textFrame(b), "__transitionRunning", false, 1000)
        compare(caption(b), "New")
        mouseMove(stage, 600, 350)
        tryCompare(textFrame(b), "__transitionRunning", false, 1000)
        compare(caption(b), "New")
    }

    function test_noHoverCaptionWithoutHoverText() {
        var b = makeButton()
        tryCompare(textFrame(b), "__transitionRunning", false, 1000)
        mouseMove(b, 100, 17)
        wait(30)
        verify(!textFrame(b).__transitionRunning)
        compare(caption(b), "Caption")
    }

    function test_backgroundScalesWithHeight() {
        var b = makeButton({ width: 300, height: 68 })
        compare(background(b).imageScale, 2)
        compare(background(b).height, 34)
        compare(background(b).width, 150)
    }

    function test_accessiblePressAction() {
        var b = makeButton({ togglable: true })
        b.accessiblePressAction()
        compare(clickedSpy.count, 1)
        verify(b.toggled)
        b.enabled = false
        b.accessiblePressAction()
        compare(clickedSpy.count, 1)
    }

    ExclusiveGroupHolder { id: groupHolder }

    function test_exclusiveGroup() {
        var a = makeButton({ togglable: true, exclusiveGroup: groupHolder.group })
        var c = makeButton({ togglable: true, exclusiveGroup: groupHolder.group, y: 80 })
        mouseClick(a)
        verify(a.toggled)
        mouseClick(c)
        verify(c.toggled)
        verify(!a.toggled, "checking one button of the group unchecks the other")
    }

    Component {
        id: galleryComponent
        Rectangle {
            width: 700
            height: 200
            color: Style.color.background
            Grid {
                x: 20; y: 20
                columns: 3
                spacing: 12
                Repeater {
                    model: [
                        { text: "Default", mode: 0 }, { text: "Active", mode: 1 },
                        { text: "Attention", mode: 2 }, { text: "Remote", mode: 3 },
                        { text: "Normal", mode: 4 }, { text: "Toggle", mode: 0, togglable: true, toggled: true },
                        { text: "Overlay", mode: 0, isOverlay: true }, { text: "HMD", mode: 0, isOverlay: true, togglable: true, toggled: true },
                        { text: "Disabled", mode: 1, enabled: false },
                    ]
                    QuendaButton {
                        width: 200
                        text: modelData.text
                        mode: modelData.mode
                        isOverlay: !!modelData.isOverlay
                        togglable: !!modelData.togglable
                        toggled: !!modelData.toggled
                        enabled: modelData.enabled !== false
                    }
                }
            }
        }
    }

    function test_zzScreenshotOfModes() {
        var gallery = createTemporaryObject(galleryComponent, stage)
        wait(800)
        var image = grabImage(gallery)
        image.save(artefactDir + "/buttons.png")
        // The active button's middle is green, the normal one's light.
        var active = image.pixel(20 + 212 + 100, 20 + 10)
        verify(active.g > active.r && active.g > active.b, "active green: " + active)
        var normal = image.pixel(20 + 212 + 100, 20 + 46 + 10)
        verify(normal.r > 0.8 && normal.g > 0.8 && normal.b > 0.8, "normal light: " + normal)
    }
}
