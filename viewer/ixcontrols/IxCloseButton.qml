import QtQuick 2.0
import "qrc:/QuendaStyles"

// The close control of the Ix panels: a cross in the top right corner of a 50 x 50 area that
// shows "CLOSE" under itself while hovered. It reports one click per press, at the release, and
// takes input even while faded out.
Item {
    id: itemRoot

    property real buttonOpacity: 1

    signal clicked()

    width: 50
    height: 50
    opacity: buttonOpacity

    Image {
        id: iconClose
        width: 26
        height: 26
        anchors.right: parent.right
        anchors.top: parent.top
        source: "images/icon-dialog-close.png"
    }

    Text {
        id: closeButtonLabel
        anchors.horizontalCenter: iconClose.horizontalCenter
        anchors.top: iconClose.bottom
        anchors.topMargin: 4
        text: "Close"
        color: Style.color.foregroundBrightT
        font.family: QuendaFonts.regularText.name
        font.pixelSize: 8
        font.capitalization: Font.AllUppercase
        visible: mousearea.containsMouse
    }

    MouseArea {
        id: mousearea
        anchors.fill: parent
        hoverEnabled: true
        onPressed: itemRoot.opacity = 0.3
        onReleased: {
            itemRoot.opacity = Qt.binding(function() { return itemRoot.buttonOpacity })
            itemRoot.clicked()
        }
    }
}
