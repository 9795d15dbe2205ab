import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

// The rule of the dialogs, the exclusion overlay, the progress line and the status bar.
TestCase {
    id: testCase
    name: "DialogPieces"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: separatorInParent
        Item {
            property alias rule: rule
            width: 300
            QuendaDialogSeparator { id: rule }
        }
    }
    Component {
        id: patternOnGrey
        Rectangle {
            property alias pattern: pattern
            width: 100; height: 100
            color: "#808080"
            QuendaPatternExclusion { id: pattern }
        }
    }
    Component {
        id: tileOnGrey
        Rectangle {
            property alias tile: tile
            width: 6; height: 6
            color: "#808080"
            Image { id: tile; opacity: 0.3 }
        }
    }
    Component {
        id: progressComponent
        QuendaProgressBar { value: 0.5 }
    }
    Component {
        id: statusBarComponent
        QuendaStatusBar {
            property alias content: content
            width: 300
            Rectangle { id: content; anchors.fill: parent; color: "red" }
        }
    }

    function make(component, props) {
        var item = createTemporaryObject(component, testCase, props || {})
        verify(item)
        return item
    }

    function near(pixel, colour, what) {
        var c = Qt.lighter(colour, 1)
        verify(Math.abs(pixel.r - c.r) < 0.02 && Math.abs(pixel.g - c.g) < 0.02
               && Math.abs(pixel.b - c.b) < 0.02, what + ": " + pixel + ", expected " + colour)
    }

    // Darkest and brightest grey value of an image area.
    function greyRange(image, w, h) {
        var range = { min: 255, max: 0 }
        for (var y = 0; y < h; ++y) {
            for (var x = 0; x < w; ++x) {
                var v = Math.round(image.pixel(x, y).g * 255)
                range.min = Math.min(range.min, v)
                range.max = Math.max(range.max, v)
            }
        }
        return range
    }

    function test_separatorReachesAcrossTheMargins() {
        var holder = make(separatorInParent)
        compare(holder.rule.x, -40)
        compare(holder.rule.width, 380)
        compare(holder.rule.height, 1)
        compare(holder.rule.opacity, 0.3)
        verify(Qt.colorEqual(holder.rule.color, Style.color.dialogForegroundDark))
        holder.rule.sideMargins = 0
        compare(holder.rule.x, 0)
        compare(holder.rule.width, 300)
        holder.width = 200
        compare(holder.rule.width, 200, "follows the parent's width")
        holder.rule.width = 50
        holder.rule.sideMargins = 10
        compare(holder.rule.width, 50, "a width of its own stays")
    }

    function test_patternLooks() {
        var holder = make(patternOnGrey)
        compare(holder.pattern.width, 100)
        compare(holder.pattern.height, 100)
        // Grey 128 darkened by half to 64, light stripes at 30 % over that stay below 128.
        var range = greyRange(grabImage(holder), 100, 100)
        verify(Math.abs(range.min - 64) <= 2, "darkened ground: " + range.min)
        verify(range.max > 80 && range.max < 128, "light stripes over it: " + range.max)
        holder.pattern.timelineInstance = true
        wait(20)
        range = greyRange(grabImage(holder), 100, 100)
        verify(Math.abs(range.max - 128) <= 1, "ground not darkened: " + range.max)
        verify(range.min < 110, "dark stripes: " + range.min)
    }

    function test_patternAlignmentPlacesTheFirstTile_data() {
        return [
            { tag: "left and top", left: true, startsAtCorner: true },
            { tag: "centred (default)", left: false, startsAtCorner: false },
        ]
    }

    function test_patternAlignmentPlacesTheFirstTile(data) {
        var holder = make(patternOnGrey)
        holder.pattern.timelineInstance = true
        if (data.left) {
            holder.pattern.patternHorizontalAlignment = Image.AlignLeft
            holder.pattern.patternVerticalAlignment = Image.AlignTop
        }
        var reference = make(tileOnGrey, { x: 200, "tile.source": "qrc:/images/pattern-exclude-dark.png" })
        wait(20)
        var shown = grabImage(holder)
        var tile = grabImage(reference)
        var same = true
        for (var y = 0; y < 6; ++y)
            for (var x = 0; x < 6; ++x)
                same = same && Qt.colorEqual(shown.pixel(x, y), tile.pixel(x, y))
        compare(same, data.startsAtCorner)
    }

    function test_progressBarFillsItsGroove() {
        var bar = make(progressComponent)
        compare(bar.width, 200)
        compare(bar.height, 2)
        wait(20)
        var image = grabImage(bar)
        near(image.pixel(0, 1), Style.color.activeMedium, "start")
        near(image.pixel(99, 1), Style.color.activeMedium, "x 99")
        near(image.pixel(101, 1), Style.color.dialogForegroundBright, "x 101")
        near(image.pixel(199, 0), Style.color.dialogForegroundBright, "end")
    }

    function test_statusBarPadsItsItemsAndDrawsATopLine() {
        var bar = make(statusBarComponent)
        compare(bar.height, 26)
        var content = bar.content.mapToItem(bar, 0, 0, bar.content.width, bar.content.height)
        compare(content, Qt.rect(10, 0, 300 - 18, 26))
        bar.content.visible = false
        for (var width of [300, 380]) {
            bar.width = width
            wait(20)
            var image = grabImage(bar)
            compare(image.width, width)
            for (var x of [0, width / 2, width - 1]) {
                var line = image.pixel(x, 0).r, below = image.pixel(x, 1).r
                verify(line - below > 0.05, "top line at x " + x + ": " + line + " over " + below)
                verify(Math.abs(image.pixel(x, 2).r - below) < 0.02, "one pixel high at x " + x)
            }
        }
        compare(bar.height, 26, "whatever it holds")
    }
}
