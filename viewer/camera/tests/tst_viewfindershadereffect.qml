import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "pixels.js" as Pixels

// The exposure marks over a picture of one colour, read back (over black and over white, to
// see alpha) and held against the marking rules written out below. The stripe tile is a code
// picture, red = s and green = t of the tile, so a patterned pixel tells which tile coordinate
// the shader took.
TestCase {
    id: testCase
    name: "ViewfinderShaderEffect"
    width: 200
    height: 100
    visible: true
    when: windowShown

    readonly property int tileSide: 256

    // 180 x 90: a tile is two pixels wide and one high, so no pixel centre lies on a tile edge.
    Rectangle {
        id: backdrop
        width: 180
        height: 90
        color: "black"

        Rectangle {
            id: picture
            anchors.fill: parent
            visible: false
            layer.enabled: true
            color: "black"
        }
    }

    ShaderEffect {
        id: tileCode
        width: testCase.tileSide
        height: testCase.tileSide
        visible: false
        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            void main() { gl_FragColor = vec4(qt_TexCoord0, 0.25, 1.0); }"
    }

    Image {
        id: tile
        visible: false
        smooth: true
        property var grabbed
    }

    Component {
        id: effectComponent
        ViewfinderShaderEffect {
            anchors.fill: parent
            source: picture
            patternSource: tile
        }
    }

    // The marking rules on a sampled texel (premultiplied, 0..1): clipping judged on the largest
    // channel, crushing (opaque pixels only) and the band on Rec. 709 luma; the first rule that
    // holds wins. Returns the rule and the premultiplied colour drawn, 0..255.
    function expectedPixel(texel, props, x, y, effect) {
        var luma = 0.2126 * texel[0] + 0.7152 * texel[1] + 0.0722 * texel[2]
        var maxval = Math.max(texel[0], texel[1], texel[2])
        var opacity = props.opacity === undefined ? 1 : props.opacity
        var rule = "none"
        var colour = texel
        var onSeam = false
        if (props.overexposureLimit <= 1.0 && maxval > props.overexposureLimit) {
            rule = "over"
            colour = premultipliedUnit(effect.overexposureColor)
        } else if (props.underexposureLimit >= 0.0 && texel[3] >= 1.0
                   && luma < props.underexposureLimit) {
            rule = "under"
            colour = premultipliedUnit(effect.underexposureColor)
        } else if (props.middleZebraValueMin >= 0.0 && luma > props.middleZebraValueMin
                   && luma < props.middleZebraValueMax) {
            rule = "band"
            var s = (x + 0.5) / backdrop.width * 90 - props.phase
            var t = (y + 0.5) / backdrop.height * 90 - props.phase
            colour = tileTexel(s - Math.floor(s), t - Math.floor(t))
            // Where the tile wraps exactly at the pixel's centre, single-precision rounding on
            // the graphics processor may land on either side of the seam.
            var nearSeam = function(v) { return Math.abs(v - Math.round(v)) < 1e-3 }
            onSeam = nearSeam(s) || nearSeam(t)
        }
        return { rule: rule, onSeam: onSeam,
                 rgba: colour.map(function(v) { return v * opacity * 255 }) }
    }

    function premultipliedUnit(c) { return [c.r * c.a, c.g * c.a, c.b * c.a, c.a] }

    // The code tile sampled with linear filtering, clamped at its edges: texel i holds
    // (i + 0.5) / side, stored in eight bits.
    function tileTexel(s, t) {
        var n = tileSide
        var texel = function(i) {
            i = Math.min(n - 1, Math.max(0, i))
            return Math.round((i + 0.5) / n * 255) / 255
        }
        var lerp = function(coord) {
            var pos = coord * n - 0.5
            var i = Math.floor(pos)
            var f = pos - i
            return texel(i) * (1 - f) + texel(i + 1) * f
        }
        return [lerp(s), lerp(t), 64 / 255, 1]
    }

    function makeEffect(props) {
        var effect = createTemporaryObject(effectComponent, backdrop, props || {})
        verify(effect)
        return effect
    }

    function initTestCase() {
        // The tile as an Image, from a grab of the code picture.
        var done = false
        tileCode.grabToImage(function(result) {
            tile.grabbed = result
            tile.source = result.url
            done = true
        })
        tryVerify(function() { return done && tile.status === Image.Ready }, 5000)
        compare(tile.sourceSize, Qt.size(tileSide, tileSide))
    }

    function test_compilesUnderTheViewersFormat() {
        var effect = makeEffect()
        waitForRendering(backdrop)
        tryCompare(effect, "status", ShaderEffect.Compiled)
    }

    // One table row per source colour and set of limits. Off: over 1.1, under -0.1, band -0.1;
    // on: 0.99, 0.03, 0.49 to 0.52.
    function test_marks_data() {
        var off = { overexposureLimit: 1.1, underexposureLimit: -0.1,
                    middleZebraValueMin: -0.1, middleZebraValueMax: -0.1 }
        var on = { overexposureLimit: 0.99, underexposureLimit: 0.03,
                   middleZebraValueMin: 0.49, middleZebraValueMax: 0.52 }
        var defaults = { overexposureLimit: 1, underexposureLimit: 0,
                         middleZebraValueMin: -0.1, middleZebraValueMax: -0.1 }
        var grey = function(level) { return Qt.rgba(level / 255, level / 255, level / 255, 1) }
        var withLimits = function(base, changes) {
            var props = JSON.parse(JSON.stringify(base))
            for (var key in changes) props[key] = changes[key]
            return props
        }
        return [
            { tag: "pure red clips at 0.99", colour: "#ff0000", props: on, rule: "over" },
            { tag: "pure red unchanged at 1.1", colour: "#ff0000", props: off, rule: "none" },
            { tag: "largest channel equal to the limit is not clipped", colour: "#ff0000",
              props: withLimits(off, { overexposureLimit: 1.0 }), rule: "none" },
            { tag: "white unchanged with the defaults", colour: "#ffffff", props: defaults,
              rule: "none" },
            { tag: "black unchanged with the defaults", colour: "#000000", props: defaults,
              rule: "none" },
            { tag: "luma 0.02 opaque is crushed at 0.03", colour: grey(5), props: on,
              rule: "under" },
            { tag: "luma 0.02 at alpha 0.5 is not", colour: Qt.rgba(10 / 255, 10 / 255, 10 / 255, 0.5),
              props: on, rule: "none" },
            // Pure green's luma is exactly its weight, 0.7152, in any arithmetic.
            { tag: "luma equal to the under limit is not crushed", colour: "#00ff00",
              props: withLimits(off, { underexposureLimit: 0.7152 }), rule: "none" },
            { tag: "luma just under the under limit is crushed", colour: "#00ff00",
              props: withLimits(off, { underexposureLimit: 0.7153 }), rule: "under" },
            { tag: "under switched off below 0", colour: "#000000", props: off, rule: "none" },
            { tag: "luma 0.502 inside the band", colour: grey(128), props: on, rule: "band" },
            { tag: "band at alpha 0.5 still patterned", colour: Qt.rgba(1, 1, 1, 0.5),
              props: withLimits(off, { middleZebraValueMin: 0.49, middleZebraValueMax: 0.52 }),
              rule: "band" },
            { tag: "luma 0.486 below the band", colour: grey(124), props: on, rule: "none" },
            { tag: "luma 0.525 above the band", colour: grey(134), props: on, rule: "none" },
            { tag: "luma equal to the band minimum is outside", colour: "#00ff00",
              props: withLimits(off, { middleZebraValueMin: 0.7152, middleZebraValueMax: 0.8 }),
              rule: "none" },
            { tag: "luma equal to the band maximum is outside", colour: "#00ff00",
              props: withLimits(off, { middleZebraValueMin: 0.7, middleZebraValueMax: 0.7152 }),
              rule: "none" },
            { tag: "luma just inside the band", colour: "#00ff00",
              props: withLimits(off, { middleZebraValueMin: 0.7151, middleZebraValueMax: 0.7153 }),
              rule: "band" },
            { tag: "an empty band patterns nothing", colour: grey(128),
              props: withLimits(off, { middleZebraValueMin: 0.52, middleZebraValueMax: 0.49 }),
              rule: "none" },
            { tag: "clipping outranks the band", colour: "#ff0000",
              props: withLimits(on, { middleZebraValueMin: 0.2, middleZebraValueMax: 0.3 }),
              rule: "over" },
            { tag: "clipping outranks crushing", colour: "#0000ff",
              props: withLimits(on, { underexposureLimit: 0.1 }), rule: "over" },
            { tag: "crushing outranks the band", colour: grey(5),
              props: withLimits(on, { middleZebraValueMin: 0.01, middleZebraValueMax: 0.05 }),
              rule: "under" },
            { tag: "own warning colours", colour: "#ff0000",
              props: withLimits(on, { overexposureColor: "#80ff00" }), rule: "over" },
            { tag: "opacity 0.5 halves the over colour, alpha included", colour: "#ff0000",
              props: withLimits(on, { opacity: 0.5 }), rule: "over" },
            { tag: "opacity 0.5 halves the under colour", colour: grey(5),
              props: withLimits(on, { opacity: 0.5 }), rule: "under" },
            { tag: "opacity 0.5 halves the picture", colour: "#4080c0",
              props: withLimits(defaults, { opacity: 0.5 }), rule: "none" },
        ]
    }

    function test_marks(data) {
        picture.color = data.colour
        var effect = makeEffect(data.props)
        var points = [[0, 0], [1, 0], [37, 11], [90, 45], [133, 70], [179, 89]]
        var props = JSON.parse(JSON.stringify(data.props))
        // The texel as the picture's layer holds it: premultiplied, eight bits.
        var c = picture.color
        var texel = [c.r * c.a, c.g * c.a, c.b * c.a, c.a].map(function(v) {
            return Math.round(v * 255) / 255
        })
        if (data.rule === "band") {
            // The stripes move while the band is on; the phase a grab uses is the one it reads
            // when it is taken, and a patterned pixel is opaque, so one grab tells it all.
            waitForRendering(backdrop)
            props.phase = effect.patternAnimationState
            var image = grabImage(backdrop)
            points.forEach(function(p) {
                var expected = expectedPixel(texel, props, p[0], p[1], effect)
                compare(expected.rule, "band")
                var fault = Pixels.mismatch(Pixels.rgbAt(image, p[0], p[1]), expected.rgba, 2,
                                            "pixel " + p + " at phase " + props.phase)
                if (fault)
                    fail(fault)
            })
            return
        }
        backdrop.color = "black"
        waitForRendering(backdrop)
        var overBlack = grabImage(backdrop)
        backdrop.color = "white"
        waitForRendering(backdrop)
        var overWhite = grabImage(backdrop)
        points.forEach(function(p) {
            var expected = expectedPixel(texel, props, p[0], p[1], effect)
            compare(expected.rule, data.rule, "the rule that holds")
            var fault = Pixels.mismatch(Pixels.rgbaAt(overBlack, overWhite, p[0], p[1]),
                                        expected.rgba, 2, "pixel " + p)
            if (fault)
                fail(fault)
        })
    }

    // The tile repeats 90 times across each side and moves with the phase: across a row the
    // tile coordinate steps by half a tile per pixel, down a column by a whole one.
    function test_stripesFollowThePhaseAcrossTheElement() {
        picture.color = Qt.rgba(128 / 255, 128 / 255, 128 / 255, 1)
        var effect = makeEffect({ middleZebraValueMin: 0.49, middleZebraValueMax: 0.52 })
        for (var round = 0; round < 3; ++round) {
            wait(170)
            var phase = effect.patternAnimationState
            var image = grabImage(backdrop)
            for (var x = 0; x < 180; x += 7) {
                for (var y = 0; y < 90; y += 11) {
                    var expected = expectedPixel([128 / 255, 128 / 255, 128 / 255, 1], {
                        overexposureLimit: 1.1, underexposureLimit: -0.1,
                        middleZebraValueMin: 0.49, middleZebraValueMax: 0.52, phase: phase }, x, y,
                        effect)
                    if (expected.onSeam)
                        continue
                    var fault = Pixels.mismatch(Pixels.rgbAt(image, x, y), expected.rgba, 2,
                                                "pixel " + x + "," + y + " at phase " + phase)
                    if (fault)
                        fail(fault)
                }
            }
        }
    }

    function test_phaseMovesOnlyWhileTheBandIsOn() {
        var effect = makeEffect({ middleZebraValueMin: 0.49, middleZebraValueMax: 0.52 })
        var first = effect.patternAnimationState
        tryVerify(function() { return effect.patternAnimationState !== first }, 1000,
                  "the stripes move")
        verify(effect.patternAnimationState >= 0 && effect.patternAnimationState <= 1)
        effect.middleZebraValueMin = -0.1
        var stopped = effect.patternAnimationState
        wait(300)
        compare(effect.patternAnimationState, stopped, "stands still where it stopped")
        effect.middleZebraValueMin = 0.3
        tryVerify(function() { return effect.patternAnimationState !== stopped }, 1000,
                  "moves again")
    }

    // One cycle is two seconds: over 600 ms the phase moves by 0.3, give or take a busy machine.
    function test_oneTilePerTwoSeconds() {
        var effect = makeEffect({ middleZebraValueMin: 0.49, middleZebraValueMax: 0.52 })
        wait(50)
        var start = Date.now()
        var from = effect.patternAnimationState
        wait(600)
        var elapsed = Date.now() - start
        var moved = effect.patternAnimationState - from
        if (moved < 0) moved += 1
        var expected = elapsed / 2000
        verify(Math.abs(moved - expected) < 0.08,
               "moved " + moved + " in " + elapsed + " ms, expected " + expected)
    }
}
