import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "pixels.js" as Pixels

// The grid over a camera picture, read back pixel by pixel (over black and over white, to see
// its alpha) and held against the grid's rule written out below.
TestCase {
    id: testCase
    name: "GridShaderEffect"
    width: 1010
    height: 110
    visible: true
    when: windowShown

    // What the grid lies over; the picture it samples is not drawn.
    Rectangle {
        id: backdrop
        width: 1005
        height: 100
        color: "black"

        Rectangle {
            id: picture
            anchors.fill: parent
            visible: false
            layer.enabled: true
            color: "white"
            Rectangle {
                id: speck
                x: 100
                y: 5
                width: 1
                height: 1
                // Inside a hidden picture a change of visibility does not reach the layer.
                property bool shown: false
                color: shown ? Qt.rgba(0, 0, 1 / 255, 1) : picture.color
            }
        }
    }

    Component {
        id: gridComponent
        GridShaderEffect { source: picture }
    }

    // The grid's rule: lines one pixel wide at the columns (rows) that are multiples of a tenth
    // of the width (height), rounded down; half opacity, a crossing no darker; nothing over pure
    // black and nothing at all under ten pixels. Premultiplied, 0..255.
    function expectedPixel(x, y, w, h, sourceRgb, lineColour, opacity) {
        var widthInterval = Math.floor(w / 10)
        var heightInterval = Math.floor(h / 10)
        var alpha = 0
        if (widthInterval >= 1 && heightInterval >= 1) {
            var onColumn = Math.floor((x + 0.5) % widthInterval) < 0.5
            var onRow = Math.floor((y + 0.5) % heightInterval) < 0.5
            alpha = onColumn || onRow ? 0.5 : 0
        }
        if (sourceRgb[0] === 0 && sourceRgb[1] === 0 && sourceRgb[2] === 0)
            alpha = 0
        var a = alpha * opacity
        return [lineColour.r * a * 255, lineColour.g * a * 255, lineColour.b * a * 255, a * 255]
    }

    function makeGrid(w, h, props) {
        backdrop.width = w
        backdrop.height = h
        var grid = createTemporaryObject(gridComponent, backdrop, props || {})
        verify(grid)
        return grid
    }

    // Grabs of the backdrop over black and over white.
    function grabBoth() {
        backdrop.color = "black"
        waitForRendering(backdrop)
        var overBlack = grabImage(backdrop)
        backdrop.color = "white"
        waitForRendering(backdrop)
        var overWhite = grabImage(backdrop)
        return { black: overBlack, white: overWhite }
    }

    // Every pixel of the given rows and columns against the rule; returns the columns of the
    // first row and the rows of the first column that carry a line.
    function checkLines(grabs, grid, rows, columns, sourceAt) {
        var w = backdrop.width
        var h = backdrop.height
        var points = []
        rows.forEach(function(y) { for (var x = 0; x < w; ++x) points.push([x, y]) })
        columns.forEach(function(x) { for (var y = 0; y < h; ++y) points.push([x, y]) })
        var lines = { columns: [], rows: [] }
        for (var i = 0; i < points.length; ++i) {
            var x = points[i][0]
            var y = points[i][1]
            var actual = Pixels.rgbaAt(grabs.black, grabs.white, x, y)
            var expected = expectedPixel(x, y, w, h, sourceAt(x, y), grid.linecolor, grid.opacity)
            var fault = Pixels.mismatch(actual, expected, 2, "pixel " + x + "," + y)
            if (fault)
                fail(fault)
            var alongFirstRow = i < w
            var downFirstColumn = i >= rows.length * w && i < rows.length * w + h
            if (actual[3] > 64 && alongFirstRow) lines.columns.push(x)
            if (actual[3] > 64 && downFirstColumn) lines.rows.push(y)
        }
        return lines
    }

    function init() {
        picture.color = "white"
        speck.shown = false
    }

    function test_compilesUnderTheViewersFormat() {
        var grid = makeGrid(100, 100)
        waitForRendering(backdrop)
        tryCompare(grid, "status", ShaderEffect.Compiled)
    }

    function test_linesOverAWhitePicture_data() {
        var white = function() { return [1, 1, 1] }
        return [
            { tag: "1005 wide: a line at 1000 and a five-pixel last column", w: 1005, h: 100,
              columns: [0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000],
              rows: [0, 10, 20, 30, 40, 50, 60, 70, 80, 90] },
            { tag: "1000 wide: the last line at 900, none on the right edge", w: 1000, h: 100,
              columns: [0, 100, 200, 300, 400, 500, 600, 700, 800, 900],
              rows: [0, 10, 20, 30, 40, 50, 60, 70, 80, 90] },
            { tag: "37 x 23: intervals rounded down", w: 37, h: 23,
              columns: [0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36],
              rows: [0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22] },
        ]
    }

    // Along a row between lines only the columns carry a line, along a line row every pixel
    // does at the same half alpha, crossings included; likewise down the columns.
    function test_linesOverAWhitePicture(data) {
        var grid = makeGrid(data.w, data.h)
        var grabs = grabBoth()
        var lines = checkLines(grabs, grid, [1, 0, data.h - 1], [1, 0, data.w - 1],
                               function() { return [1, 1, 1] })
        compare(lines.columns, data.columns)
        compare(lines.rows, data.rows)
    }

    function test_lineColourOpacityAndBlack_data() {
        return [
            { tag: "purple by default", props: {}, picture: "white" },
            { tag: "any line colour, premultiplied", props: { linecolor: "#ff8040" },
              picture: "white" },
            { tag: "item opacity halves every component", props: { opacity: 0.5 },
              picture: "white" },
            { tag: "nothing over pure black", props: {}, picture: "black" },
        ]
    }

    function test_lineColourOpacityAndBlack(data) {
        picture.color = data.picture
        var grid = makeGrid(1005, 100, data.props)
        var grabs = grabBoth()
        var rgb = data.picture === "black" ? [0, 0, 0] : [1, 1, 1]
        var lines = checkLines(grabs, grid, [0, 5], [0, 50, 100], function() { return rgb })
        if (data.picture === "black") {
            compare(lines.columns, [])
            compare(lines.rows, [])
        }
    }

    // A source pixel of (0, 0, 1/255) is not black: only it gets its line.
    function test_nearlyBlackPixelGetsItsLine() {
        picture.color = "black"
        speck.shown = true
        var grid = makeGrid(1005, 100)
        var grabs = grabBoth()
        var sourceAt = function(x, y) { return x === 100 && y === 5 ? [0, 0, 1 / 255] : [0, 0, 0] }
        checkLines(grabs, grid, [4, 5, 6], [99, 100, 101], sourceAt)
        compare(Pixels.rgbaAt(grabs.black, grabs.white, 100, 5)[3] > 100, true, "the speck's line")
    }

    function test_itemUnderTenPixelsDrawsNoLines_data() {
        return [
            { tag: "9 wide", w: 9, h: 100 },
            { tag: "9 high", w: 100, h: 9 },
        ]
    }

    function test_itemUnderTenPixelsDrawsNoLines(data) {
        var grid = makeGrid(data.w, data.h)
        var grabs = grabBoth()
        var lines = checkLines(grabs, grid, [0, 1], [0, 1], function() { return [1, 1, 1] })
        compare(lines.columns, [])
        compare(lines.rows, [])
    }

    function test_followsItsParentsSize() {
        var grid = makeGrid(300, 50)
        compare(grid.width, 300)
        compare(grid.height, 50)
        backdrop.width = 400
        compare(grid.width, 400)
    }
}
