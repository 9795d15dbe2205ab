import QtQuick 2.4
import "qrc:/QuendaStyles"

// The text element of every label, caption and value of the camera views and the further
// controls: the regular face of the interface typeface in the translucent foreground colour.
// Texts are always shown as they are, markup included, so a caption can never be turned into
// rich text by what it shows. Instances set size, colour, face and layout on top.
Text {
    font.family: QuendaFonts.regularText.name
    textFormat: Text.PlainText
    color: Style.color.foregroundT
}
