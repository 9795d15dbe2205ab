import QtQuick 2.0
import "qrc:/QuendaStyles"
import "qrc:/SliderSteps.js" as SliderSteps

// The slider display of the Ix set: a caption, a large fixed-point value that lights up under the
// pointer and a unit, above a rail whose handle stands at one place, 60 px from the rail's left
// end, whatever the value. Nothing here changes the value: it shows what the user of it writes.
// Hovering the handle shows its ring in place of its dot.
Item {
    id: itemRoot

    property string background: "images/slider-rail.png"
    property string label: "Label"
    property string units: "Units"
    property real value: 5
    property bool overlay: false
    property real decimals: 1

    implicitWidth: 200
    implicitHeight: 100

    Item {
        id: sliderText
        width: parent.width
        height: childrenRect.height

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
            anchors.leftMargin: 3
            anchors.baseline: sliderValue.baseline
            text: itemRoot.label
            color: itemRoot.overlay ? Style.color.foregroundT : Style.color.foregroundMediumT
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
            color: Style.color.foregroundT
            font.pixelSize: 50
            font.family: QuendaFonts.lightHeadline.name
            font.weight: Font.Light
        }

        Text {
            id: sliderUnit
            anchors.right: parent.right
            anchors.rightMargin: 3
            anchors.baseline: sliderValue.baseline
            text: itemRoot.units
            color: itemRoot.overlay ? Style.color.foregroundT : Style.color.foregroundMediumT
            font.pixelSize: 16
            font.family: QuendaFonts.lightText.name
            font.weight: Font.Light
        }
    }

    Item {
        id: sliderControls
        width: 232
        height: 43
        anchors.top: sliderText.bottom
        anchors.topMargin: 7
        anchors.left: parent.left

        BorderImage {
            id: sliderRail
            width: 200
            height: 13
            source: itemRoot.overlay ? "images/slider-overlay-rail.png" : itemRoot.background
            border { left: 7; top: 0; right: 7; bottom: 0 }
        }

        // Centred on the 13 px rail, its centre 81.5 px from the rail's left end.
        Item {
            id: handle
            width: 43
            height: 43
            x: sliderRail.x + 60
            y: sliderRail.y - 15

            Image {
                id: handleImageCurrent
                anchors.centerIn: parent
                source: itemRoot.overlay ? "images/slider-overlay-handle-current.png"
                                         : "images/slider-handle-current.png"
                visible: !handleArea.containsMouse
            }

            Image {
                id: handleImageNew
                anchors.centerIn: parent
                source: itemRoot.overlay ? "images/slider-overlay-handle-new.png"
                                         : "images/slider-handle-new.png"
                visible: handleArea.containsMouse
            }

            MouseArea {
                id: handleArea
                anchors.fill: parent
                hoverEnabled: true
            }
        }
    }
}
