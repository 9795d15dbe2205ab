import QtQuick 2.4
import "qrc:/QuendaStyles"

// The heading strip of a group of list items: a slightly darker band with a small title.
Item {
    id: itemRoot

    property string label: "Title"

    width: parent ? parent.width : 0
    height: 20

    Rectangle {
        anchors.fill: parent
        color: Style.color.listGroupheader
    }

    Text {
        id: listGroupheaderLabel
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 1
        anchors.left: parent.left
        anchors.leftMargin: 8
        text: itemRoot.label
        color: Style.color.foregroundT
        font.family: QuendaFonts.regularText.name
        font.pixelSize: 8
        font.capitalization: Font.AllUppercase
    }
}
