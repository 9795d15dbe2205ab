import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"
import VekTesting 1.0

Item {
    width: 300
    height: 120

    Rectangle { id: backdrop; anchors.fill: parent; color: "#000000" }
    Item { id: buttonHolder; x: 20; y: 20; width: 200; height: 17 }
    Item { id: statusHolder; x: 20; y: 60; width: 200; height: 20 }
    Component { id: buttonLabelComponent; IxButtonLabel {} }
    Component { id: statusLabelComponent; IxStatusLabel {} }

    TestCase {
        name: "IxButtonLabel"
        when: windowShown

        // The sliding column and its upper and lower lines.
        function make() {
            var l = createTemporaryObject(buttonLabelComponent, buttonHolder)
            verify(l)
            var column = l.children[0].children[0]
            return { label: l, column: column, upper: column.children[0], lower: column.children[1] }
        }

        function settled(p) {
            tryVerify(function() { return p.column.y === -19 || p.column.y === 0 }, 2000)
        }

        function test_restingState() {
            var p = make()
            compare([p.label.width, p.label.height, p.column.y], [200, 17, -19])
            compare([p.upper.text, p.lower.text], ["Old Label", ""])
            verify(p.label.children[0].clip)
            compare(p.upper.font.capitalization, Font.AllUppercase)
        }

        function test_updateSlidesInOverHalfASecondAndRests() {
            var p = make()
            // On the animation clock, the one the slide runs on.
            var started = Timing.clock(buttonHolder)
            p.label.updateLabel("Play")
            compare(p.upper.text, "Play")
            wait(100)
            // The wait may last much longer on a busy machine: part way through the slide by the
            // animation's time, the column is between its places.
            if (started.ms > 0 && started.ms < 450)
                verify(p.column.y > -19 && p.column.y < 0,
                       "sliding, at " + p.column.y + " after " + started.ms + " ms")
            tryCompare(p.lower, "text", "Play", 2000)
            var took = started.ms
            verify(took >= 450, "slid in " + took + " ms")
            compare(p.column.y, -19, "back at rest, showing the lower line")
        }

        function test_switchThenRevertEndsAtRest() {
            var p = make()
            p.label.switchLabel("A")
            tryCompare(p.column, "y", 0, 2000)
            wait(100)
            compare([p.column.y, p.upper.text], [0, "A"], "it stays slid in")
            p.label.revertLabel("B")
            compare(p.lower.text, "B")
            tryCompare(p.column, "y", -19, 2000)
            compare(p.upper.text, "A")
        }

        function test_updateAfterSwitchShowsStopBelow() {
            var p = make()
            p.label.switchLabel("A")
            tryCompare(p.column, "y", 0, 2000)
            p.label.updateLabel("C")
            compare([p.upper.text, p.lower.text], ["C", "Stop"])
            verify(p.column.y < -10, "it jumped back to the rest position")
            tryCompare(p.lower, "text", "C", 2000)
            compare(p.column.y, -19)
        }

        function test_revertToTheUpperTextDoesNothing() {
            var p = make()
            p.label.revertLabel("Old Label")
            wait(50)
            compare([p.column.y, p.lower.text], [-19, ""])
            p.label.switchLabel("A")
            tryCompare(p.column, "y", 0, 2000)
            p.label.revertLabel("A")
            wait(100)
            compare(p.column.y, 0)
        }
    }

    TestCase {
        name: "IxStatusLabel"
        when: windowShown

        function make() {
            var l = createTemporaryObject(statusLabelComponent, statusHolder)
            verify(l)
            var column = l.children[0].children[0]
            return { label: l, column: column, upper: column.children[0], lower: column.children[1] }
        }

        function test_emptyAtCreation() {
            var p = make()
            compare([p.label.width, p.label.height, p.column.y], [200, 20, -16])
            compare([p.upper.text, p.lower.text], ["", ""])
        }

        function test_statusSlidesInInItsColour_data() {
            return [
                { tag: "neutral", mode: 0, colour: Style.color.foregroundMedium },
                { tag: "active", mode: 1, colour: Style.color.activeBright },
                { tag: "attention", mode: 2, colour: Style.color.attentionBright },
                { tag: "remote", mode: 3, colour: Style.color.remoteBright },
            ]
        }

        function test_statusSlidesInInItsColour(data) {
            var p = make()
            // On the animation clock, the one the slide runs on.
            var started = Timing.clock(statusHolder)
            p.label.setStatus(data.mode, "x")
            compare(p.upper.font.capitalization, Font.AllUppercase)
            compare(String(p.upper.color), String(data.colour))
            tryCompare(p.lower, "text", "x", 2000)
            verify(started.ms >= 270, "slid in " + started.ms + " ms")
            compare(String(p.lower.color), String(data.colour))
            compare(p.column.y, -10)
            compare(p.lower.x + p.lower.width, p.column.width, "right-aligned")
            compare(p.column.x + p.column.width, 200)
        }

        function test_shownInBrightRedAndSlidesAgain() {
            var p = make()
            p.label.setStatus(2, "x")
            tryCompare(p.lower, "text", "x", 2000)
            waitForRendering(p.label)
            // The window's picture: a grab of the label alone leaves out its clipped window.
            var image = grabImage(statusHolder.parent)
            image.save("ixstatuslabel-red.png")
            var red = 0
            for (var y = 60; y < 70; ++y)
                for (var x = 200; x < 220; ++x)
                    if (image.red(x, y) > 80 && image.red(x, y) > 2 * image.green(x, y) + 20)
                        ++red
            verify(red >= 3, "the X is drawn in red inside the window: " + red + " pixels")
            p.label.setStatus(2, "x")
            tryVerify(function() { return p.column.y > -5 }, 1000, "the same text slides in again")
            tryCompare(p.column, "y", -10, 2000)
        }

        function test_unknownModeChangesNothing() {
            var p = make()
            p.label.setStatus(1, "on")
            tryCompare(p.lower, "text", "on", 2000)
            ignoreWarning(new RegExp("Status label: no status mode 4"))
            p.label.setStatus(4, "bad")
            compare([p.upper.text, p.lower.text, p.column.y], ["on", "on", -10])
        }
    }
}
