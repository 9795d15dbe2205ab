import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A QuendaSlider with a two-line caption at its left above it and a large value with a small unit
// at its right, caption and value on one baseline 20 px above the slider. It can also run over a
// list of discrete values: the using document declares `valueArray` on its instance, the slider
// runs over its indices and setValue() finds a value's index.
Item {
    id: root

    property string label1Text: ""
    property string label2Text: ""
    property string valueText: ""
    property string valueUnitText: ""
    property alias sliderComponent: sliderComponent
    property int mode: 0
    property alias sliderTextObjectName: valueTextItem.objectName
    property alias sliderHandleObjectName: sliderComponent.sliderHandleObjectName
    property alias sliderCurrentObjectName: sliderComponent.sliderCurrentObjectName

    signal valueModifiedByUser()
    signal pressed()

    // Puts the slider at the index of `inValue` in `valueArray`. A program's setting, not a
    // user's: nothing is reported.
    function setValue(inValue) {
        sliderComponent.value = getArrayValue(inValue)
    }

    // The first index whose entry is strictly equal to `inValue`; 0 when there is none.
    // `valueArray` is declared by the instance, not here.
    function getArrayValue(inValue) {
        for (var i = 0; i < valueArray.length; ++i) {
            if (valueArray[i] === inValue)
                return i
        }
        return 0
    }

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
        // An empty unit still anchors the value: it then ends 4 px left of the slider's end.
        anchors.right: valueUnitTextItem.left
        anchors.rightMargin: 4
        text: root.valueText
        font.family: QuendaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 36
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

    // Its top is the common baseline of the lower caption and the value.
    Item {
        id: anchorline
        anchors.bottom: sliderComponent.top
        width: parent.width
        height: 20
    }

    QuendaSlider {
        id: sliderComponent
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        width: parent.width
        onValueModifiedByUser: root.valueModifiedByUser()
        onPressed: root.pressed()
    }
}
