import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

Item {
    width: 460
    height: 120

    Rectangle { id: backdrop; anchors.fill: parent; color: "#000000" }
    Component { id: buttonComponent; IxButton { x: 10; y: 10 } }

    TestCase {
        name: "IxButton"
        when: windowShown

        function make(props) {
            var b = createTemporaryObject(buttonComponent, backdrop, props || {})
            verify(b)
            waitForRendering(b)
            return b
        }

        // The animation style object, the background, caption, indicator and mouse area.
        function parts(b) {
            var p = {}
            for (var i = 0; i < b.resources.length; ++i)
                if (b.resources[i].blinkingStyle !== undefined)
                    p.style = b.resources[i]
            var c = b.children
            p.background = c[0]; p.label = c[1]; p.led = c[2]; p.area = c[3]
            return p
        }

        // Times (ms since `start`, on the animation clock, the one the blink runs on) and values
        // of every change of `toggled`.
        function recordToggles(b) {
            var log = { start: Timing.clock(backdrop), changes: [] }
            b.toggledChanged.connect(function() {
                log.changes.push({ at: log.start.ms, on: b.toggled })
            })
            return log
        }

        function test_defaultLookAndSize() {
            var b = make({ isToggle: true })
            var p = parts(b)
            compare([b.width, b.height], [200, 34])
            compare(p.label.text, "Label")
            compare(p.label.font.capitalization, Font.AllUppercase)
            compare(p.led.mapToItem(b, 6, 3).x, 200 - 16)
            compare(String(p.led.source), "qrc:/images/button-dot-off.png")
            compare(p.style.blinkingStyle.map(function(s) { return s[0] }),
                    ["On The Air", "Waiting For Something", "Operation Terminated"])
        }

        // The rounded ends keep 16 pixels at any width: the left end's column matches at 200 and
        // 400 pixels, and the middle is one flat colour.
        function test_wideButtonKeepsItsEnds() {
            var narrow = make({ text: "" })
            var wide = make({ text: "", y: 60, width: 400 })
            var a = grabImage(narrow)
            var w = grabImage(wide)
            w.save("ixbutton-wide.png")
            for (var y = 2; y < 32; y += 3) {
                for (var x = 0; x < 16; ++x)
                    compare(String(w.pixel(x, y)), String(a.pixel(x, y)), "left end at " + x + ", " + y)
                for (x = 0; x < 16; ++x)
                    compare(String(w.pixel(399 - x, y)), String(a.pixel(199 - x, y)), "right end at " + x + ", " + y)
            }
            compare(String(w.pixel(200, 17)), String(Style.color.control))
        }

        function test_toggledAndOverlayLooks_data() {
            return [
                { tag: "off", overlay: false, toggled: false, led: "button-dot-off.png", bg: "button.png" },
                { tag: "lit", overlay: false, toggled: true, led: "button-dot-active.png", bg: "button.png" },
                { tag: "overlay off", overlay: true, toggled: false, led: "button-dot-off.png", bg: "button-overlay.png" },
                { tag: "overlay lit", overlay: true, toggled: true, led: "button-overlay-dot.png", bg: "button-overlay.png" },
            ]
        }

        function test_toggledAndOverlayLooks(data) {
            var b = make({ isToggle: true, isOverlay: data.overlay, toggled: data.toggled })
            var p = parts(b)
            compare(String(p.led.source), "qrc:/images/" + data.led)
            compare(String(p.background.source), "qrc:/images/" + data.bg)
            verify(p.led.visible)
            b.isToggle = false
            verify(!p.led.visible, "the indicator shows only for a toggle button")
        }

        function test_blinkWaitingTwiceThenDark() {
            var b = make({ isToggle: true })
            var p = parts(b)
            var log = recordToggles(b)
            b.blink(1, 2)
            compare([b.durationOn, b.durationOff, b.loops], [700, 500, 2])
            compare(p.style.loops, 0, "the style object's own count stays 0")
            tryCompare(log.changes, "length", 4, 5000)
            compare(log.changes.map(function(c) { return c.on }), [true, false, true, false])
            for (var i = 1; i < 4; ++i) {
                var phase = log.changes[i].at - log.changes[i - 1].at
                var wanted = log.changes[i - 1].on ? 700 : 500
                verify(phase >= wanted - 50 && phase < wanted + 350,
                       "phase " + i + " lasted " + phase + " ms, wanted " + wanted)
            }
            wait(900)
            compare(log.changes.length, 4, "it stays dark after the last cycle")
            verify(!b.toggled)
        }

        function test_endlessBlinkStopsLitInAnOnPhase() {
            var b = make({ isToggle: true })
            b.blink(0)
            compare([b.durationOn, b.durationOff, b.loops], [150, 1700, 0])
            tryCompare(b, "toggled", true, 1000)
            b.stopBlinking()
            wait(2200)
            verify(b.toggled, "the light stays lit")
            compare(String(parts(b).led.source), "qrc:/images/button-dot-active.png")
        }

        // A later blink restarts from its first on phase with the new style.
        function test_blinkAgainRestarts() {
            var b = make({ isToggle: true })
            b.blink(1, 1)
            tryCompare(b, "toggled", false, 2000)
            var log = recordToggles(b)
            b.blink(2, 3)
            compare([b.durationOn, b.durationOff, b.loops], [150, 150, 3])
            tryCompare(log.changes, "length", 6, 3000)
            compare(log.changes[0].on, true)
        }

        // An unknown style changes nothing: the running blink goes on with its times and count.
        function test_unknownStyleChangesNothing_data() {
            return [ { tag: "7", mode: 7 }, { tag: "-1", mode: -1 }, { tag: "1.5", mode: 1.5 },
                     { tag: "text", mode: "x" } ]
        }

        function test_unknownStyleChangesNothing(data) {
            var b = make({ isToggle: true })
            b.blink(1, 5)
            ignoreWarning(new RegExp("Blinking style: no style"))
            b.blink(data.mode, 2)
            compare([b.durationOn, b.durationOff, b.loops], [700, 500, 5])
            var log = recordToggles(b)
            tryVerify(function() { return log.changes.length >= 1 }, 1500, "the blink still runs")
        }

        function test_pressDimsAndEveryReleaseClicksOnce_data() {
            return [
                { tag: "inside", opacity: 1, releaseX: 100 },
                { tag: "outside", opacity: 1, releaseX: 300 },
                { tag: "half opaque", opacity: 0.5, releaseX: 100 },
            ]
        }

        function test_pressDimsAndEveryReleaseClicksOnce(data) {
            var b = make({ buttonOpacity: data.opacity })
            var clicks = 0
            b.clicked.connect(function() { ++clicks })
            mousePress(b, 100, 17)
            compare(b.opacity, 0.3)
            mouseMove(b, data.releaseX, 17)
            mouseRelease(b, data.releaseX, 17)
            compare(clicks, 1)
            compare(b.opacity, data.opacity)
        }

        function test_opacityFollowsButtonOpacityAfterAPress() {
            var b = make()
            mouseClick(b, 50, 17)
            b.buttonOpacity = 0.5
            compare(b.opacity, 0.5)
            b.buttonOpacity = 0
            verify(!parts(b).area.enabled, "a transparent button takes no input")
            var clicks = 0
            b.clicked.connect(function() { ++clicks })
            mouseClick(b, 50, 17)
            compare(clicks, 0)
        }

        function test_hoverSignals() {
            var b = make()
            var seen = []
            b.hovered.connect(function() { seen.push("hovered") })
            b.exited.connect(function() { seen.push("exited") })
            mouseMove(b, 50, 17)
            mouseMove(b, 50, 80)
            compare(seen, ["hovered", "exited"])
        }
    }
}
