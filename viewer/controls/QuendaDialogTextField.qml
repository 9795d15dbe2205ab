import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/QuendaStyles"

// The text field of the light dialogs: dark 12 px text on white, or darkish text straight on
// the dialog with `transparentBackground`. Everything else is the stock TextField.
TextField {
    property bool transparentBackground: false

    style: TextFieldStyle {
        font: Qt.font({ family: QuendaFonts.regularText.name, pixelSize: 12 })
        textColor: control.transparentBackground ? Style.color.dialogForegroundDarkish
                                                 : Style.color.dialogForegroundDark
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 20
            color: control.transparentBackground ? Style.color.transparent
                                                 : Style.color.dialogForegroundBright
        }
    }
}
