import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The floating panel for the brightness band of the middle-exposure zebra: a range slider from
// 40 to 95 % labelled "ZEBRA" and "%", its read-out the two bounds joined by "-". The camera view
// opens it above the view-control strip (`show`); every change of a bound is written back to the
// camera view as the integer the panel shows, and the camera view's bounds flow into the slider.
FloatingItem {
    id: root

    property bool show: false

    visible: false
    opacity: 0
    backgroundColor: Style.color.dialogView

    states: State {
        name: "show"
        when: root.show
        PropertyChanges { target: root; visible: true; opacity: 1 }
    }

    // Opens at once and fades in; closes at once.
    transitions: Transition {
        to: "show"
        SequentialAnimation {
            PropertyAction { property: "visible" }
            NumberAnimation { property: "opacity"; duration: 200; easing.type: Easing.InOutSine }
        }
    }

    // Keeps clicks on the panel from reaching the camera view beneath.
    MouseArea {
        anchors.fill: parent
    }

    MiddleZebraSlider {
        id: middleExposureSlider

        property int valueMin: sliderComponent.valueMin
        property int valueMax: sliderComponent.valueMax

        anchors.horizontalCenter: parent.horizontalCenter
        width: 200
        label1Text: qsTr("ZEBRA")
        label2Text: qsTr("%")
        valueText: valueMin + "-" + valueMax

        sliderComponent.isOverlay: true
        sliderComponent.min: 40
        sliderComponent.max: 95
        sliderComponent.valueMin: middleZebraValueMin
        sliderComponent.valueMax: middleZebraValueMax

        onValueMinChanged: cameraView.middleZebraValueMin = valueMin
        onValueMaxChanged: cameraView.middleZebraValueMax = valueMax
    }

    // A drag replaces the slider's bindings to the camera view's bounds; these keep a bound the
    // camera view changes afterwards (a reset, say) flowing into the slider. The panel's own
    // writes come back equal to what it shows and leave the dragged value as it is.
    Connections {
        target: cameraView
        function onMiddleZebraValueMinChanged() {
            if (middleExposureSlider.valueMin !== cameraView.middleZebraValueMin)
                middleExposureSlider.sliderComponent.valueMin = cameraView.middleZebraValueMin
        }
        function onMiddleZebraValueMaxChanged() {
            if (middleExposureSlider.valueMax !== cameraView.middleZebraValueMax)
                middleExposureSlider.sliderComponent.valueMax = cameraView.middleZebraValueMax
        }
    }
}
