import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A labelled range slider: the DoubleSlider at the bottom, a two-line caption at its left above
// it and a large read-out with a small unit at its right, caption and read-out on one baseline
// 20 px above the slider. Lays out and styles only: range, texts and meaning come from the user.
Item {
    id: root

    property string label1Text: ""
    property string label2Text: ""
    property string valueText: ""
    property string valueUnitText: ""
    property alias sliderComponent: sliderComponent
    property int mode: 0

    signal valueModifiedByUser()

    width: parent ? parent.width : 0
    implicitHeight: valueTextItem.height + anchorline.height + sliderComponent.height

    Component.onCompleted: sliderComponent.mode = Qt.binding(function() { return root.mode })

    QuendaText {
        id: label1TextItem
        anchors.bottom: label2TextItem.top
        text: root.label1Text
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
    }

    QuendaText {
        id: label2TextItem
        anchors.baseline: anchorline.top
        text: root.label2Text
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundMediumT : Style.color.foregroundDarkT
    }

    QuendaText {
        id: valueTextItem
        anchors.baseline: anchorline.top
        // An empty unit still anchors the read-out: it then ends 4 px left of the slider's end.
        anchors.right: valueUnitTextItem.left
        anchors.rightMargin: 4
        text: root.valueText
        font.family: QuendaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 42
        font.bold: false
        color: enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
    }

    QuendaText {
        id: valueUnitTextItem
        anchors.baseline: valueTextItem.baseline
        anchors.right: sliderComponent.right
        text: root.valueUnitText
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundMediumT : Style.color.foregroundDarkT
        visible: root.valueUnitText.length > 0
    }

    // Its top is the common baseline of the lower caption and the read-out.
    Item {
        id: anchorline
        anchors.bottom: sliderComponent.top
        width: root.width
        height: 20
    }

    DoubleSlider {
        id: sliderComponent
        anchors.bottom: parent.bottom
        width: root.width
        onValueModifiedByUser: root.valueModifiedByUser()
    }
}
