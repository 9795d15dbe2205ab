import QtQuick 2.5
import "qrc:/QuendaStyles"

// The text label of the dialogs: font, colour and line height follow one of fourteen
// typographic types. Users bind `type` to one of the instance's own constants (for example its
// `bt1`) and set text, size, wrapping and anchors as on any Text.
Text {
    id: rootItem

    property int type: h1
    readonly property int h1: 1   // main heading
    readonly property int h2: 2
    readonly property int h3: 3
    readonly property int h4: 4   // bold heading
    readonly property int b1: 5   // capitals, bright
    readonly property int b2: 6   // capitals, dark
    readonly property int t1: 7   // body text, bright
    readonly property int t2: 8   // body text, dark
    readonly property int bt1: 9  // small text, medium
    readonly property int bt2: 10 // small text, dark
    readonly property int tb: 11  // small bold headline text
    readonly property int b4: 12  // small text, bright
    readonly property int d1: 13  // tiny capitals, medium
    readonly property int d2: 14  // tiny capitals, dark

    color: {
        if (type === h1)
            return Style.color.dialogActive
        if (type === h2 || type === h3 || type === h4 || type === b2 || type === t2
                || type === bt2 || type === tb || type === d2)
            return Style.color.dialogForegroundDark
        if (type === b1 || type === t1 || type === b4)
            return Style.color.dialogForegroundBright
        if (type === bt1 || type === d1)
            return Style.color.dialogForegroundMedium
        console.warn("Invalid type: " + type)
        return "red"
    }

    font: {
        if (type === h1) return QuendaFonts.dialogH1
        if (type === h2) return QuendaFonts.dialogH2
        if (type === h3) return QuendaFonts.dialogH3
        if (type === h4) return QuendaFonts.dialogH4
        if (type === b1) return QuendaFonts.dialogB1
        if (type === b2) return QuendaFonts.dialogB2
        if (type === t1) return QuendaFonts.dialogT1
        if (type === t2) return QuendaFonts.dialogT2
        if (type === bt1) return QuendaFonts.dialogBT1
        if (type === bt2) return QuendaFonts.dialogBT2
        if (type === tb) return QuendaFonts.dialogTB
        if (type === b4) return QuendaFonts.dialogB4
        if (type === d1) return QuendaFonts.dialogD1
        if (type === d2) return QuendaFonts.dialogD2
        console.warn("Invalid type: " + type)
        return QuendaFonts.dialogH1
    }

    lineHeightMode: Text.FixedHeight
    lineHeight: type === h2 ? 30 : (type === bt1 ? 20 : font.pixelSize)
}
