import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The caption row of the Ix sliders: a text at each end and a small upper-case title between
// them, all on the title's baseline. The row itself is a one-pixel line as wide as its parent;
// the texts hang below it (the larger side texts reach a little above) and are never clipped.
Rectangle {
    id: itemRoot

    property alias label: labelCenter.text
    property alias leftText: labelLeft.text
    property alias rightText: labelRight.text
    property bool isOverlay: false

    // Yellow with alpha 0: paints nothing.
    color: Qt.rgba(255, 255, 0, 0)
    width: parent ? parent.width : 0
    height: 1

    Text {
        id: labelLeft
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.baseline: labelCenter.baseline
        font.family: QuendaFonts.regularText.name
        font.pixelSize: 14
        color: itemRoot.isOverlay ? Style.color.foregroundBrightT : Style.color.foregroundMediumT
    }

    Text {
        id: labelCenter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        font.family: QuendaFonts.regularText.name
        font.pixelSize: 10
        font.capitalization: Font.AllUppercase
        color: itemRoot.isOverlay ? Style.color.foregroundBrightT : Style.color.foregroundT
    }

    Text {
        id: labelRight
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.baseline: labelCenter.baseline
        font.family: QuendaFonts.regularText.name
        font.pixelSize: 12
        color: itemRoot.isOverlay ? Style.color.foregroundBrightT : Style.color.foregroundMediumT
    }
}
