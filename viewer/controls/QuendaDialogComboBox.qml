import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/QuendaStyles"

// The drop-down list of the light dialogs: a white field with dark 12 px text and the dialog
// arrow at its right end, which dims while pressed; disabled, the field fades and the text
// turns medium grey. Everything else is the stock ComboBox.
ComboBox {
    style: ComboBoxStyle {
        background: Rectangle {
            implicitWidth: 120
            implicitHeight: 20
            color: Style.color.dialogForegroundBright
            opacity: enabled ? 1 : Style.color.disabled

            Image {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/images/icon-dialog-dropdown.png"
                opacity: control.pressed ? Style.color.pressed : 1
            }
        }
        font: Qt.font({ family: QuendaFonts.regularText.name, pixelSize: 12 })
        textColor: control.enabled ? Style.color.dialogForegroundDark
                                   : Style.color.dialogForegroundMedium
        selectedTextColor: Style.color.dialogForegroundBright
        selectionColor: Style.color.dialogActive
    }
}
