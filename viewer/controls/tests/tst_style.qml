import QtQuick 2.5
import QtTest 1.1
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "Style"

    function colorOf(r, g, b, a) {
        return Qt.rgba(r / 255, g / 255, b / 255, a)
    }

    function compareColor(actual, r, g, b, a, what) {
        fuzzyCompare(actual.r, r / 255, 0.003, what + " red")
        fuzzyCompare(actual.g, g / 255, 0.003, what + " green")
        fuzzyCompare(actual.b, b / 255, 0.003, what + " blue")
        fuzzyCompare(actual.a, a, 0.003, what + " alpha")
    }

    function test_computedColours_data() {
        return [
            { tag: "transparent is white, not black", name: "transparent", rgba: [255, 255, 255, 0] },
            { tag: "foregroundT", name: "foregroundT", rgba: [255, 255, 255, 0.75] },
            { tag: "remoteDimmed keeps its own green", name: "remoteDimmed", rgba: [54, 134, 168, 0.3] },
            { tag: "activeDimmed", name: "activeDimmed", rgba: [122, 175, 38, 0.3] },
            { tag: "dialogShadow", name: "dialogShadow", rgba: [0, 0, 0, 0.4] },
            { tag: "dialogBackgroundBrightT", name: "dialogBackgroundBrightT", rgba: [255, 255, 255, 0.6] },
            { tag: "plain backgroundDialog", name: "backgroundDialog", rgba: [0xED, 0xED, 0xED, 1] },
            { tag: "plain dialogActive", name: "dialogActive", rgba: [0x5D, 0x8F, 0x3A, 1] },
            { tag: "plain activeBright", name: "activeBright", rgba: [0x94, 0xD8, 0x2A, 1] },
        ]
    }

    function test_computedColours(data) {
        var c = Style.color[data.name]
        compareColor(c, data.rgba[0], data.rgba[1], data.rgba[2], data.rgba[3], data.name)
    }

    function test_opacityFactors() {
        compare(Style.color.pressed, 0.3)
        compare(Style.color.disabled, 0.3)
        compare(Style.color.outOfFocus, 0.3)
        compare(Style.color.disabledOpaqueText, 0.7)
    }

    function test_rgba() {
        compareColor(Style.color.rgba(255, 0, 0, 0.5), 255, 0, 0, 0.5, "half red")
        compareColor(Style.color.rgba(0, 0, 0, 1), 0, 0, 0, 1, "black")
        // Channels are converted to numbers first.
        compareColor(Style.color.rgba("51", "102", "153", 1), 51, 102, 153, 1, "text channels")
    }

    function test_margins() {
        compare(Style.margin.dialogPaddingLeft, 40)
        compare(Style.margin.dialogPaddingTop, 44)
        compare(Style.margin.dialogPaddingBottom, 60)
        compare(Style.margin.groupheaderContentBottom, 30)
        compare(Style.margin.buttonHorizontalSpacing, 12)
    }

    function test_animations_data() {
        return [
            { tag: "normal", on: 700, off: 500, prefix: "blinkingNormal" },
            { tag: "fast", on: 150, off: 150, prefix: "blinkingFast" },
            { tag: "signal", on: 150, off: 1700, prefix: "blinkingSignal" },
        ]
    }

    function test_animations(data) {
        var a = Style.animations
        compare(a[data.prefix + "OnDuration"], data.on)
        compare(a[data.prefix + "OffDuration"], data.off)
        compare(a[data.prefix + "OnAnimationDuration"], 0)
        compare(a[data.prefix + "OffAnimationDuration"], 0)
        compare(a.disableAnimationDuration, 400)
    }

    function test_animationsAreReadOnly() {
        var refused = false
        try {
            Style.animations.disableAnimationDuration = 10
        } catch (e) {
            refused = true
        }
        verify(refused, "assignment to a read-only timing must throw")
        compare(Style.animations.disableAnimationDuration, 400)
    }

    function test_fontLoadersReady_data() {
        return [
            { tag: "regularText" }, { tag: "lightText" }, { tag: "boldText" },
            { tag: "ultraLightHeadline" }, { tag: "lightHeadline" }, { tag: "boldHeadline" },
        ]
    }

    function test_fontLoadersReady(data) {
        var loader = QuendaFonts[data.tag]
        tryCompare(loader, "status", FontLoader.Ready, 2000)
        verify(loader.name.length > 0, "family name of " + data.tag)
    }

    function test_presets_data() {
        return [
            { tag: "dialogH1", loader: "lightHeadline", size: 32, weight: Font.Light, caps: false },
            { tag: "dialogH2", loader: "lightHeadline", size: 20, weight: Font.Light, caps: false },
            { tag: "dialogH3", loader: "lightHeadline", size: 19, weight: Font.Light, caps: false },
            { tag: "dialogH4", loader: "lightHeadline", size: 19, weight: Font.Bold, caps: false },
            { tag: "dialogB1", loader: "regularText", size: 14, weight: Font.Normal, caps: true },
            { tag: "dialogB2", loader: "regularText", size: 14, weight: Font.Normal, caps: true },
            { tag: "dialogT1", loader: "regularText", size: 14, weight: Font.Normal, caps: false },
            { tag: "dialogT2", loader: "regularText", size: 14, weight: Font.Normal, caps: false },
            { tag: "dialogBT1", loader: "regularText", size: 12, weight: Font.Normal, caps: false },
            { tag: "dialogBT2", loader: "regularText", size: 12, weight: Font.Normal, caps: false },
            { tag: "dialogTB", loader: "boldHeadline", size: 12, weight: Font.Bold, caps: false },
            { tag: "dialogB4", loader: "regularText", size: 12, weight: Font.Normal, caps: false },
            { tag: "dialogD1", loader: "lightHeadline", size: 8, weight: Font.Light, caps: true },
            { tag: "dialogD2", loader: "lightHeadline", size: 8, weight: Font.Light, caps: true },
        ]
    }

    function test_presets(data) {
        var f = QuendaFonts[data.tag]
        compare(f.family, QuendaFonts[data.loader].name)
        compare(f.pixelSize, data.size)
        compare(f.weight, data.weight)
        compare(f.capitalization, data.caps ? Font.AllUppercase : Font.MixedCase)
        compare(f.italic, false)
    }

    Text {
        id: capsText
        font: QuendaFonts.dialogD1
        text: "abc"
    }
    Text {
        id: capsReference
        font.family: QuendaFonts.dialogD1.family
        font.pixelSize: 8
        font.weight: Font.Light
        text: "ABC"
    }

    function test_dialogD1RendersCapitals() {
        // Upper-casing is done by the font: lower-case text takes the width of its capitals.
        compare(capsText.contentWidth, capsReference.contentWidth)
    }

    function test_typefaceIsTheBundledOne() {
        // The presets resolve to the bundled family, not to a system fallback.
        compare(QuendaFonts.regularText.name, "Lato")
        compare(QuendaFonts.lightHeadline.name, "Lato")
    }
}
