.pragma library

// The lit-arc masks of the two ring gauges, written out from their rules, and a check of a
// whole grabbed ring against them. Texture coordinates (s, t) run right and down from the top
// left; pixel (x, y) of a ring `size` pixels across is sampled at its centre.

var PI = 3.14159265

function texCoord(x, y, size) { return [(x + 0.5) / size, (y + 0.5) / size] }

// The value gauge: the arc grows counter-clockwise from 12 o'clock. `currentAngle` is
// pi/2 + fraction x 2pi. Returns a, lit when a >= 0.
function counterClockwiseArc(s, t, currentAngle) {
    var difX = 0.5 - s
    var difY = 0.5 - t
    var angle = currentAngle
    if (difX < -0.012 && difY > 0)
        angle -= 2 * PI
    return (Math.atan2(difY, difX) - PI + angle) * 0.1591549
}

// The temperature gauge: the arc grows clockwise from 12 o'clock and overshoots by 0.04 rad.
// `currentAngle` is -pi/2 + fraction x 2pi.
function clockwiseArc(s, t, currentAngle) {
    var difX = 0.5 - s
    var difY = 0.5 - t
    var angle = currentAngle
    if (difX < -0.02 && difY > 0)
        angle += 2 * PI
    angle += 0.04
    return -(Math.atan2(difY, difX) + PI - angle) * 0.1591549
}

// The pixel of a ring of radius `radius` at `degrees` clockwise from 12 o'clock.
function ringPixel(size, radius, degrees) {
    var phi = degrees * Math.PI / 180
    return [Math.floor(size / 2 + radius * Math.sin(phi)), Math.floor(size / 2 - radius * Math.cos(phi))]
}

// Over black, a gauge pixel is the arc (lit x texel x arc colour) over the track (the texel at
// a fifth). `texture` is a grab of the ring's texture drawn plainly over black (white, so its
// grey level is the texel's alpha), `gauge` the grab of the gauge; both from (0, 0). Pixels
// closer to the centre than `innerRadius` (the texts) and those whose mask is within rounding
// of its edge are left out. Returns "" or the first mismatch, and counts the lit pixels.
function checkRing(gauge, texture, size, innerRadius, maskAt, colour, tolerance) {
    var lit = 0
    for (var y = 0; y < size; ++y) {
        for (var x = 0; x < size; ++x) {
            var dx = x + 0.5 - size / 2
            var dy = y + 0.5 - size / 2
            if (dx * dx + dy * dy < innerRadius * innerRadius)
                continue
            var st = texCoord(x, y, size)
            var a = maskAt(st[0], st[1])
            if (Math.abs(a) < 1e-4)
                continue
            var visible = a >= 0 ? 1 : 0
            var texel = texture.red(x, y) / 255
            var channels = [colour.r, colour.g, colour.b]
            var got = [gauge.red(x, y), gauge.green(x, y), gauge.blue(x, y)]
            for (var c = 0; c < 3; ++c) {
                var arc = visible * texel * channels[c]
                var expected = (arc + (1 - visible * texel) * 0.2 * texel) * 255
                if (Math.abs(got[c] - expected) > tolerance) {
                    return { fault: "pixel " + x + "," + y + " (" + (visible ? "lit" : "dark")
                                 + ", texel " + texel.toFixed(3) + "): got " + got
                                 + ", channel " + c + " expected " + expected.toFixed(1),
                             lit: lit }
                }
            }
            if (visible && texel > 0.5)
                ++lit
        }
    }
    return { fault: "", lit: lit }
}

// Whether a grabbed ring pixel carries the arc: the arc colours are far from grey, the track
// is grey.
function carriesArc(image, x, y) {
    var r = image.red(x, y), g = image.green(x, y), b = image.blue(x, y)
    return Math.max(r, g, b) - Math.min(r, g, b) > 40
}
