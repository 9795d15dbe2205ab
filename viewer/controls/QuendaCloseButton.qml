import QtQuick 2.0
import "qrc:/QuendaStyles"

// The close control of the dialogs: a close icon that shows "CLOSE" under itself while hovered,
// dims while pressed and reports clicks. The dialog that uses it does the closing.
Item {
    id: itemRoot

    // Fades the whole button; a transparent button still takes clicks.
    property real buttonOpacity: 1

    signal clicked()

    width: 50
    height: 50
    opacity: buttonOpacity

    Image {
        id: iconClose
        anchors.centerIn: parent
        source: "images/icon-dialog-close.png"
    }

    // Hangs below the icon and may reach past the button's bottom edge; nothing clips it.
    Text {
        id: closeButtonLabel
        anchors.horizontalCenter: iconClose.horizontalCenter
        anchors.top: iconClose.bottom
        anchors.topMargin: 4
        text: qsTr("Close")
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
        onClicked: itemRoot.clicked()
    }

    states: State {
        name: "pressed"
        when: mousearea.pressed
        PropertyChanges { target: itemRoot; opacity: Style.color.pressed }
    }
}
