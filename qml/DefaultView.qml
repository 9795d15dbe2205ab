import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The start screen shown while no clip is loaded: the product descriptor and an "OPEN FILE"
// button that opens the main window's file dialog (the name `fileDialog`, read from the
// creating scope). Its size and its fading come from the player screen.
Item {
    id: root

    Column {
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 32
        spacing: 0

        Image {
            id: vekViewerLogoImage
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/images/descriptor-preview-white.png"
        }

        Item {
            width: 1
            height: 65
        }

        QuendaButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("OPEN FILE")
            isOverlay: true
            onClicked: fileDialog.open()
        }
    }
}
