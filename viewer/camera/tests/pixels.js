.pragma library

// Reading premultiplied colours back from window grabs. A window grab is opaque, so an item's
// own alpha shows only through what lies under it: grabbed once over black and once over white,
// a pixel of premultiplied colour (r, g, b) and alpha a reads (r, g, b) over black and
// (r + (1 - a) 255, ...) over white. Values are 0..255.

// The premultiplied colour and alpha of pixel (x, y), from its grabs over black and over white.
function rgbaAt(overBlack, overWhite, x, y) {
    var black = [overBlack.red(x, y), overBlack.green(x, y), overBlack.blue(x, y)]
    var white = [overWhite.red(x, y), overWhite.green(x, y), overWhite.blue(x, y)]
    var uncovered = (white[0] - black[0] + white[1] - black[1] + white[2] - black[2]) / 3
    return [black[0], black[1], black[2], 255 - uncovered]
}

function rgbAt(image, x, y) {
    return [image.red(x, y), image.green(x, y), image.blue(x, y)]
}

// "" when every channel of `actual` lies within `tolerance` of `expected` (0..255 each), else a
// line that says where and by how much.
function mismatch(actual, expected, tolerance, where) {
    for (var i = 0; i < expected.length; ++i) {
        if (Math.abs(actual[i] - expected[i]) > tolerance) {
            return where + ": got " + actual.map(Math.round) + ", expected "
                + expected.map(function(v) { return Math.round(v * 10) / 10 })
        }
    }
    return ""
}

// A colour's channels in 0..255 premultiplied by its alpha, as the scene graph draws it.
function premultiplied(colour) {
    return [colour.r * colour.a * 255, colour.g * colour.a * 255, colour.b * colour.a * 255,
            colour.a * 255]
}
