import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"
import "qrc:/SliderSteps.js" as SliderSteps

// The value row of the Ix sliders: a caption, a large fixed-point value on a highlight that
// lights up under the pointer, and a unit. Nothing can be typed: the value is what the user of
// the row writes into `value`. A transparent 60 px row as wide as its parent.
Rectangle {
    id: itemRoot

    property alias label: sliderLabel.text
    property alias units: sliderUnits.text
    property real value: 5
    property bool isOverlay: false
    property real decimals: 1

    readonly property color _textColour: isOverlay ? Style.color.foregroundBrightT
                                                   : Style.color.foregroundT

    // Yellow with alpha 0: paints nothing.
    color: Qt.rgba(255, 255, 0, 0)
    width: parent ? parent.width : 0
    height: 60

    Rectangle {
        id: inputHighlight
        anchors.centerIn: sliderValue
        width: sliderValue.width + 10
        height: sliderValue.height - 20
        color: Style.color.inputFocus
        opacity: inputArea.containsMouse ? 1 : 0

        MouseArea {
            id: inputArea
            anchors.fill: parent
            hoverEnabled: true
        }
    }

    Text {
        id: sliderLabel
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.baseline: sliderValue.baseline
        color: itemRoot._textColour
        font.pixelSize: 16
        font.family: QuendaFonts.lightText.name
        font.weight: Font.Light
    }

    // A digit count outside 0 to 20 fails the binding, and the text keeps what it showed.
    Text {
        id: sliderValue
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        text: SliderSteps.fixedText(itemRoot.value, itemRoot.decimals)
        color: itemRoot._textColour
        font.pixelSize: 50
        font.family: QuendaFonts.lightHeadline.name
        font.weight: Font.Light
    }

    Text {
        id: sliderUnits
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.baseline: sliderValue.baseline
        color: itemRoot._textColour
        font.pixelSize: 16
        font.family: QuendaFonts.lightText.name
        font.weight: Font.Light
    }
}
