import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "QuendaText"
    width: 300
    height: 100
    visible: true
    when: windowShown

    Component {
        id: quendaTextComponent
        QuendaText {}
    }
    Component {
        id: plainTextComponent
        Text { textFormat: Text.PlainText }
    }

    function make(component, props) {
        var item = createTemporaryObject(component, testCase, props)
        verify(item)
        return item
    }

    function test_markupIsShownCharacterForCharacter() {
        var markup = "<b>x</b> &amp;"
        var shown = make(quendaTextComponent, { text: markup, "font.pixelSize": 20 })
        var plain = make(plainTextComponent, {
            text: markup, "font.family": shown.font.family, "font.pixelSize": 20 })
        var rich = make(plainTextComponent, {
            text: markup, textFormat: Text.StyledText, "font.family": shown.font.family,
            "font.pixelSize": 20 })
        verify(rich.paintedWidth < plain.paintedWidth, "markup interpreted would be narrower")
        compare(shown.paintedWidth, plain.paintedWidth)
        compare(shown.text, markup)
        compare(shown.lineCount, 1)
    }

    function test_regularFaceAndTranslucentForeground() {
        var t = make(quendaTextComponent, { text: "Label" })
        compare(t.font.family, QuendaFonts.regularText.name)
        // Text keeps 8 bits a channel: compared as colour names.
        compare(String(t.color), String(Style.color.foregroundT))
        var stock = make(plainTextComponent, { text: "Label" })
        compare(t.font.pixelSize, stock.font.pixelSize, "the Text element's default size")
        compare(t.font.pointSize, stock.font.pointSize)
        compare(t.font.weight, stock.font.weight)
    }

    function test_instanceOverridesOneSettingOnly_data() {
        return [
            { tag: "own face keeps the colour", props: { "font.family": "Lato", "font.weight": Font.Bold },
              family: "Lato", color: Style.color.foregroundT },
            { tag: "own colour keeps the face", props: { color: Style.color.foregroundBrightT },
              family: QuendaFonts.regularText.name, color: Style.color.foregroundBrightT },
        ]
    }

    function test_instanceOverridesOneSettingOnly(data) {
        var t = make(quendaTextComponent, data.props)
        compare(t.font.family, data.family)
        compare(String(t.color), String(data.color))
        compare(t.textFormat, Text.PlainText)
    }
}
