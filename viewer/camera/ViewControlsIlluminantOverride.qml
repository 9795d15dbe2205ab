import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The floating panel in which the user picks the illuminant (white balance) the camera picture is
// shown with: a stepped slider over nine standard illuminants, each with its label and the
// temperature shown for it, the camera's own illuminant above the slider, and a button that asks
// the camera view to apply the choice to the camera. Only the user's moves are written back, as
// the exact temperature; the slider starts at D50 whatever the camera view holds.
FloatingItem {
    id: root

    property bool show: false

    // The temperature shown for a camera illuminant: the display value of one of the nine, or the
    // value itself for any other (never another illuminant's reading).
    function getUIValue(value) {
        if (illuminanceSliderRoot.valueArray.indexOf(value) < 0)
            return value
        return illuminanceSliderRoot.valueUIArray[illuminanceSliderRoot.getArrayValue(value)]
    }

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

    QuendaSliderLabeled {
        id: illuminanceSliderRoot

        // By slider position: the temperature written, the one shown (D55 shows as 5600), the label.
        property var valueArray: [2856, 3000, 3200, 4000, 4230, 5003, 5503, 6504, 7504]
        property var valueUIArray: [2800, 3000, 3200, 4000, 4200, 5000, 5600, 6500, 7500]
        property var valueLabelsArray: ["HalogenA", "F12", "HalogenT", "F11", "F2", "D50", "D55",
                                        "D65", "D75"]
        property real value: valueArray.length > sliderComponent.value
                             ? valueArray[sliderComponent.value] : 0

        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: 200
        label1Text: qsTr("ILLUMINANT")
        label2Text: valueLabelsArray.length > sliderComponent.value
                    ? valueLabelsArray[sliderComponent.value] : ""
        valueText: valueUIArray.length > sliderComponent.value
                   ? valueUIArray[sliderComponent.value] : ""
        valueUnitText: "K"

        sliderComponent.value: 5
        sliderComponent.min: 0
        sliderComponent.max: valueArray.length > 0 ? valueArray.length - 1 : 0
        sliderComponent.stepSize: 1
        sliderComponent.isOverlay: true

        onValueModifiedByUser: cameraView.illuminantOverrideValue = value
    }

    // The camera's own illuminant, reaching 12 px down into the slider's top.
    QuendaText {
        id: label3TextItem
        anchors.right: illuminanceSliderRoot.right
        anchors.bottom: illuminanceSliderRoot.top
        anchors.bottomMargin: -12
        font.pixelSize: 14
        color: Style.color.foregroundMediumT
        visible: cameraView.illuminantOriginalValue !== 0
        text: root.getUIValue(cameraView.illuminantOriginalValue) + " K"
    }

    QuendaButton {
        id: applyToCameraButton
        text: qsTr("APPLY TO CAMERA")
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        mode: defaultmode
        isOverlay: true
        enabled: cameraView.illuminantOverrideToCameraEnabled
        onClicked: cameraView.applyIlluminantToCamera()
    }
}
