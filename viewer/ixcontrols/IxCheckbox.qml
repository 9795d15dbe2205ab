import QtQuick 2.4
import "qrc:/QuendaStyles"

// The check box of the Ix set: a 20-pixel box with a caption to its right. Only the box takes
// clicks and dims while pressed; the user ticks it by setting `toggled`.
Item {
    id: itemRoot

    property string text: ""
    property var source: "images/checkbox.png"
    property var sourceSelected: "images/checkbox-selected.png"
    property bool toggled: false
    // Resting opacity of the box alone; the caption never fades with it.
    property real buttonOpacity: 1

    signal clicked()

    width: 20
    height: 20

    // The caption lies outside the 20 x 20 area; nothing clips it.
    Row {
        width: parent.width
        spacing: Style.margin.buttonHorizontalSpacing

        Image {
            id: icon
            source: itemRoot.source
            opacity: itemRoot.buttonOpacity

            MouseArea {
                id: mousearea
                anchors.fill: parent
                enabled: itemRoot.opacity !== 0
                onPressed: icon.opacity = 0.3
                onReleased: {
                    icon.opacity = Qt.binding(function() { return itemRoot.buttonOpacity })
                    itemRoot.clicked()
                }
            }
        }

        Item {
            id: checkboxLabel
            anchors.top: icon.top
            anchors.topMargin: 2
            height: icon.height
            width: childrenRect.width

            Text {
                text: itemRoot.text
                color: Style.color.foregroundT
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 12
            }
        }
    }

    states: State {
        name: "toggled"
        when: itemRoot.toggled
        PropertyChanges { target: icon; source: itemRoot.sourceSelected }
    }
}
